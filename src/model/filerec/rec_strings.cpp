#include "model/filerec/rec_strings.h"

#include "model/byte_io.h"

namespace {

constexpr std::uint8_t STRING_ENTRY = 0xFE;
constexpr std::uint8_t END_MARKER = 0xFF;

} // namespace

bool is_valid_utf16(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (u < 0xD800 || u > 0xDFFF) continue;
        if (u > 0xDBFF || i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
        ++i;
    }
    return true;
}

Result<RecStringList> decode_rec_strings(std::span<const std::uint8_t> data) {
    RecStringList list;
    list.reserve(10);
    std::size_t pos = 0;
    for (;;) {
        if (pos == data.size()) return fail(Error::string_decode("Failed to parse file rec string header"));
        std::uint8_t marker = data[pos];
        if (marker == END_MARKER) {
            if (pos + 1 != data.size()) return fail(Error::string_decode("Invalid file rec string header length"));
            return list;
        }
        if (marker != STRING_ENTRY) return fail(Error::string_decode("Invalid file rec string header"));
        if (data.size() - pos - 1 < 4) return fail(Error::string_decode("Failed to parse file rec string size"));
        auto length = static_cast<std::int32_t>(load_le32(&data[pos + 1]));
        pos += 5;
        // Positive, odd or overlong lengths: a damaged entry, not a text.
        std::int64_t bytes = -std::int64_t{length};
        if (length > 0 || bytes % 2 != 0 || static_cast<std::uint64_t>(bytes) > data.size() - pos)
            return fail(Error::string_decode("Failed to parse file rec data string"));
        std::u16string text(static_cast<std::size_t>(bytes / 2), u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = load_le16(&data[pos + 2 * i]);
        if (!is_valid_utf16(text)) return fail(Error::string_decode("Failed to parse file rec data string"));
        list.push_back(std::move(text));
        pos += static_cast<std::size_t>(bytes);
    }
}

std::vector<std::uint8_t> encode_rec_strings(const RecStringList& strings) {
    std::vector<std::uint8_t> out;
    std::size_t size = 1;
    for (const auto& s : strings) size += 5 + 2 * s.size();
    // Exactly sized: a rebased log holds every record's data in memory at once.
    out.reserve(size);
    for (const auto& s : strings) {
        std::uint8_t head[5] = {STRING_ENTRY};
        store_le32(head + 1, static_cast<std::uint32_t>(-static_cast<std::int32_t>(2 * s.size())));
        out.insert(out.end(), head, head + 5);
        for (char16_t u : s) {
            out.push_back(static_cast<std::uint8_t>(u));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    out.push_back(END_MARKER);
    return out;
}
