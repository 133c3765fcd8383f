// The string list that path records carry: entries 0xFE, a negative length L
// (minus the byte count of UTF-16LE text), the text; then the end marker 0xFF.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "model/byte_io.h"

// Texts as UTF-16 code units, in record order. An empty entry (L = 0) is an
// empty text and is kept: the installer's record fields are positional, so
// dropping one would shift every later field.
using RecStringList = std::vector<std::u16string>;

// Every text must be valid UTF-16; errors are StringDecodeErrors.
Result<RecStringList> decode_rec_strings(std::span<const std::uint8_t> data);

// Re-encodes exactly the code units decoded, empty entries as FE 00 00 00 00.
std::vector<std::uint8_t> encode_rec_strings(const RecStringList& strings);

constexpr std::uint8_t STRING_ENTRY = 0xFE;
constexpr std::uint8_t END_MARKER = 0xFF;
constexpr std::size_t ENTRY_HEAD_SIZE = 5;

// The head of an entry of `units` code units: 0xFE, then L = -2 * units.
void store_entry_head(std::uint8_t* out, std::size_t units);

// Checks `data` as decode_rec_strings does (same errors, in the same order)
// and calls visit(entry offset, offset of its code units, unit count) for
// each entry, without copying any text.
template <class Visit>
Result<void> scan_rec_strings(std::span<const std::uint8_t> data, Visit visit) {
    std::size_t pos = 0;
    for (;;) {
        if (pos == data.size()) return fail(Error::string_decode("Failed to parse file rec string header"));
        if (data[pos] == END_MARKER) {
            if (pos + 1 != data.size()) return fail(Error::string_decode("Invalid file rec string header length"));
            return {};
        }
        if (data[pos] != STRING_ENTRY) return fail(Error::string_decode("Invalid file rec string header"));
        if (data.size() - pos - 1 < 4) return fail(Error::string_decode("Failed to parse file rec string size"));
        auto length = static_cast<std::int32_t>(load_le32(&data[pos + 1]));
        std::int64_t bytes = -std::int64_t{length};
        std::size_t units_at = pos + ENTRY_HEAD_SIZE;
        // A length of the wrong sign or parity, past the end, or units that
        // are not valid UTF-16.
        if (length > 0 || bytes % 2 != 0 || static_cast<std::uint64_t>(bytes) > data.size() - units_at ||
            !is_valid_utf16_le(data.data() + units_at, static_cast<std::size_t>(bytes / 2)))
            return fail(Error::string_decode("Failed to parse file rec data string"));
        std::size_t count = static_cast<std::size_t>(bytes / 2);
        visit(pos, units_at, count);
        pos = units_at + static_cast<std::size_t>(bytes);
    }
}
