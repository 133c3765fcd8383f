// The fixed 448-byte header at the start of an Inno Setup uninstall log.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

constexpr std::string_view LOG_ID = "Inno Setup Uninstall Log (b)";
constexpr std::string_view LOG_ID_64 = "Inno Setup Uninstall Log (b) 64-bit";
// The newest layout known: Inno Setup 6.7 writes 1054 and 7.x writes 1055
// with the same header, framing and records as 1048 (6.4). Anything newer
// may have another layout and is refused.
constexpr std::int32_t HIGHEST_LOG_VERSION = 1055;
constexpr std::size_t HEADER_SIZE = 448;
constexpr std::size_t HEADER_CRC_SPAN = 444;
constexpr std::size_t HEADER_RESERVED_OFFSET = 336;
constexpr std::size_t HEADER_RESERVED_SIZE = 108;

struct Header {
    std::string id, app_id, app_name;
    std::int32_t version = 0;
    std::uint32_t num_recs = 0, end_offset = 0, flags = 0, crc = 0;
    // Newer installers store values here (the first two words have held the
    // wizard's size); a header that was read carries them through to the
    // rewritten log unchanged, one built from scratch has zeros.
    std::array<std::uint8_t, HEADER_RESERVED_SIZE> reserved{};

    friend bool operator==(const Header&, const Header&) = default;
};

using HeaderImage = std::array<std::uint8_t, HEADER_SIZE>;

// Checks, in order: the three texts are UTF-8, the CRC-32 of bytes 0..443,
// the ID, the version. Any failure is a HeaderParseError.
Result<Header> parse_header(std::span<const std::uint8_t, HEADER_SIZE> image);

// The image of `header` with `end_offset` and a fresh CRC; the header's own
// end_offset and crc are not used. A text longer than its field is a
// HeaderWriteError with that field's message.
Result<HeaderImage> build_header(const Header& header, std::uint32_t end_offset);

// "Header, id: ..., flags: 0x0, crc: 0x1a2b" on one line.
std::string header_text(const Header& header);
