// The string list that path records carry: entries 0xFE, a negative length L
// (minus the byte count of UTF-16LE text), the text; then the end marker 0xFF.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/byte_io.h"

// Texts as UTF-16 code units, in record order. An empty entry (L = 0) is an
// empty text and is kept: the installer's record fields are positional, so
// dropping one would shift every later field.
using RecStringList = std::vector<std::u16string>;

// Every text must be valid UTF-16; errors are StringDecodeErrors.
Result<RecStringList> decode_rec_strings(std::span<const std::uint8_t> data);

// Re-encodes exactly the code units decoded, empty entries as FE 00 00 00 00.
std::vector<std::uint8_t> encode_rec_strings(const RecStringList& strings);

bool is_valid_utf16(std::u16string_view units);

// A word loaded from little-endian bytes, whatever the machine's order.
inline std::uint64_t from_le64(std::uint64_t raw) {
    if constexpr (std::endian::native == std::endian::big) return std::byteswap(raw);
    return raw;
}

// Over `count` UTF-16LE code units in bytes. The first is the fast test that
// almost every path passes (no unit in D800..DFFF); the second the full one.
inline bool has_surrogates(const std::uint8_t* units, std::size_t count) {
    // Four units at a time: a unit is a surrogate when its high byte masked
    // with F8 is D8, so the lane of the masked word XOR D800 is zero; the
    // zero-lane test may also flag lanes above a zero one, never miss one.
    constexpr std::uint64_t HIGH = 0xF800F800F800F800ull, SURROGATE = 0xD800D800D800D800ull;
    constexpr std::uint64_t ONES = 0x0001000100010001ull, TOPS = 0x8000800080008000ull;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, units + 2 * i, 8);
        std::uint64_t x = (from_le64(w) & HIGH) ^ SURROGATE;
        if ((x - ONES) & ~x & TOPS) return true;
    }
    bool any = false;
    for (; i < count; ++i) any |= (units[2 * i + 1] & 0xF8) == 0xD8;
    return any;
}
bool is_valid_utf16_le(const std::uint8_t* units, std::size_t count);

// Checks `data` as decode_rec_strings does (same errors, in the same order)
// and calls visit(entry offset, offset of its code units, unit count) for
// each entry, without copying any text.
template <class Visit>
Result<void> scan_rec_strings(std::span<const std::uint8_t> data, Visit visit) {
    std::size_t pos = 0;
    for (;;) {
        if (pos == data.size()) return fail(Error::string_decode("Failed to parse file rec string header"));
        if (data[pos] == 0xFF) {
            if (pos + 1 != data.size()) return fail(Error::string_decode("Invalid file rec string header length"));
            return {};
        }
        if (data[pos] != 0xFE) return fail(Error::string_decode("Invalid file rec string header"));
        if (data.size() - pos - 1 < 4) return fail(Error::string_decode("Failed to parse file rec string size"));
        auto length = static_cast<std::int32_t>(load_le32(&data[pos + 1]));
        std::int64_t bytes = -std::int64_t{length};
        std::size_t units_at = pos + 5;
        if (length > 0 || bytes % 2 != 0 || static_cast<std::uint64_t>(bytes) > data.size() - units_at)
            return fail(Error::string_decode("Failed to parse file rec data string"));
        std::size_t count = static_cast<std::size_t>(bytes / 2);
        if (has_surrogates(&data[units_at], count) && !is_valid_utf16_le(&data[units_at], count))
            return fail(Error::string_decode("Failed to parse file rec data string"));
        visit(pos, units_at, count);
        pos = units_at + static_cast<std::size_t>(bytes);
    }
}
