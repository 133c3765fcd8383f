/*
 * Converts between the 448-byte header image and a Header, and prints a Header as text.
 * parse_header cuts out the text fields, loads the little-endian numbers, and only then tests the
 * CRC, the ID and the version. build_header lays the same fields out in a zeroed image and
 * computes the CRC last. Both use the same offset constants, so a changed offset moves reading and
 * writing together.
 */
#include "model/header.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/text.h"
#include "model/byte_io.h"
#include "model/crc32.h"

namespace {

constexpr std::size_t ID_OFFSET = 0, ID_SIZE = 64;
constexpr std::size_t APP_ID_OFFSET = 64, APP_ID_SIZE = 128;
constexpr std::size_t APP_NAME_OFFSET = 192, APP_NAME_SIZE = 128;
// The numbers fill bytes 320..335 in steps of four; the reserved bytes 336..443 follow, and the
// CRC takes the last four, 444..447.
constexpr std::size_t VERSION_OFFSET = 320, NUM_RECS_OFFSET = 324, END_OFFSET_OFFSET = 328,
                      FLAGS_OFFSET = 332, CRC_OFFSET = 444;

// The bytes before the first zero, or the whole field when it has none.
std::optional<std::string> read_text_field(std::span<const std::uint8_t> field) {
    // What follows the zero is not kept, so a header that is read and rebuilt has zeros there.
    auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    std::string text(field.begin(), end);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

bool write_text_field(std::span<std::uint8_t> field, std::string_view text) {
    // An equal size passes: an app ID of 128 bytes fills its field with no closing zero, which
    // read_text_field accepts. A shorter text gets its zero from the caller's zeroed buffer.
    if (text.size() > field.size()) return false;
    std::memcpy(field.data(), text.data(), text.size());
    return true;
}


} // namespace

Result<Header> parse_header(std::span<const std::uint8_t, HEADER_SIZE> image) {
    Header h;
    auto id = read_text_field(image.subspan(ID_OFFSET, ID_SIZE));
    if (!id) return fail(Error::header_parse("Failed to parse header ID"));
    auto app_id = read_text_field(image.subspan(APP_ID_OFFSET, APP_ID_SIZE));
    if (!app_id) return fail(Error::header_parse("Failed to parse header app ID"));
    auto app_name = read_text_field(image.subspan(APP_NAME_OFFSET, APP_NAME_SIZE));
    if (!app_name) return fail(Error::header_parse("Failed to parse header app name"));
    h.id = std::move(*id);
    h.app_id = std::move(*app_id);
    h.app_name = std::move(*app_name);
    // The image is a whole 448 bytes, so no field can run past its end.
    h.version = static_cast<std::int32_t>(load_le32(&image[VERSION_OFFSET]));
    h.num_recs = load_le32(&image[NUM_RECS_OFFSET]);
    h.end_offset = load_le32(&image[END_OFFSET_OFFSET]);
    h.flags = load_le32(&image[FLAGS_OFFSET]);
    std::memcpy(h.reserved.data(), &image[HEADER_RESERVED_OFFSET], HEADER_RESERVED_SIZE);
    h.crc = load_le32(&image[CRC_OFFSET]);

    // Tested before the ID and the version, so a damaged image is reported as a CRC failure and
    // not as an unknown or newer log.
    if (crc32(image.first(HEADER_CRC_SPAN)) != h.crc) return fail(Error::header_parse("CRC32 check failed"));
    if (h.id != LOG_ID && h.id != LOG_ID_64) return fail(Error::header_parse("Invalid header ID"));
    if (h.version > HIGHEST_LOG_VERSION) return fail(Error::header_parse("Header version not supported"));
    return h;
}

Result<HeaderImage> build_header(const Header& h, std::uint32_t end_offset) {
    HeaderImage image{};
    // A view into image, so write_text_field fills the image itself.
    auto field = [&](std::size_t offset, std::size_t size) { return std::span(image).subspan(offset, size); };
    if (!write_text_field(field(ID_OFFSET, ID_SIZE), h.id))
        return fail(Error::header_write("Failed to write header id to buffer"));
    if (!write_text_field(field(APP_ID_OFFSET, APP_ID_SIZE), h.app_id))
        return fail(Error::header_write("Failed to write header app id to buffer"));
    if (!write_text_field(field(APP_NAME_OFFSET, APP_NAME_SIZE), h.app_name))
        return fail(Error::header_write("Failed to write header app name to buffer"));
    store_le32(&image[VERSION_OFFSET], static_cast<std::uint32_t>(h.version));
    store_le32(&image[NUM_RECS_OFFSET], h.num_recs);
    store_le32(&image[END_OFFSET_OFFSET], end_offset);
    store_le32(&image[FLAGS_OFFSET], h.flags);
    std::memcpy(&image[HEADER_RESERVED_OFFSET], h.reserved.data(), HEADER_RESERVED_SIZE);
    // Must come last: it covers every byte stored above, the new end offset included.
    store_le32(&image[CRC_OFFSET], crc32(std::span(image).first(HEADER_CRC_SPAN)));
    return image;
}

// Prints end_offset and crc as h holds them; the values build_header works out go only into its
// image.
std::string header_text(const Header& h) {
    return "Header, id: " + h.id + ", app id: " + h.app_id + ", app name: " + h.app_name +
           ", version: " + std::to_string(h.version) + ", num recs: " + std::to_string(h.num_recs) +
           ", end offset: " + std::to_string(h.end_offset) + ", flags: 0x" + hex_lower(h.flags) +
           ", crc: 0x" + hex_lower(h.crc);
}
