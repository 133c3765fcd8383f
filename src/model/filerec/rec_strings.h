// The string list that path records carry: entries 0xFE, a negative length L
// (minus the byte count of UTF-16LE text), the text; then the end marker 0xFF.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "main/error.h"

// Texts as UTF-16 code units, in record order. An empty entry (L = 0) is an
// empty text and is kept: the installer's record fields are positional, so
// dropping one would shift every later field.
using RecStringList = std::vector<std::u16string>;

// Every text must be valid UTF-16; errors are StringDecodeErrors.
Result<RecStringList> decode_rec_strings(std::span<const std::uint8_t> data);

// Re-encodes exactly the code units decoded, empty entries as FE 00 00 00 00.
std::vector<std::uint8_t> encode_rec_strings(const RecStringList& strings);

bool is_valid_utf16(std::u16string_view units);
