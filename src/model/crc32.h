// The standard CRC-32 (ISO-HDLC / IEEE 802.3, the one zlib's crc32 computes):
// reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final complement.
// One routine serves the block stream and the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Continues a CRC over more bytes: crc32_update(crc32_update(0, a), b) equals
// the CRC of a followed by b; crc32_update(0, {}) is 0.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

inline std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    return crc32_update(0, bytes.data(), bytes.size());
}
