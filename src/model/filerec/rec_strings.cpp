/*
 * Converts between a record's data bytes and its list of UTF-16 texts. Decoding leaves the framing
 * checks to scan_rec_strings and only copies units; encoding computes the exact size, then fills
 * the buffer entry by entry.
 */
#include "model/filerec/rec_strings.h"

void store_entry_head(std::uint8_t* out, std::size_t units) {
    out[0] = STRING_ENTRY;
    // Two units give -4, stored as FC FF FF FF.
    store_le32(out + 1, static_cast<std::uint32_t>(-2 * static_cast<std::int64_t>(units)));
}

Result<RecStringList> decode_rec_strings(std::span<const std::uint8_t> data) {
    RecStringList list;
    list.reserve(10);
    auto keep = [&](std::size_t, std::size_t units_at, std::size_t count) {
        std::u16string text(count, u'\0');
        for (std::size_t i = 0; i < count; ++i) text[i] = load_le16(&data[units_at + 2 * i]);
        list.push_back(std::move(text));
    };
    // Each entry is checked before keep sees it, so keep's reads stay inside data.
    RETURN_IF_ERROR(scan_rec_strings(data, keep));
    return list;
}

std::vector<std::uint8_t> encode_rec_strings(const RecStringList& strings) {
    // The 1 is the end marker: a single text of two units takes 1 + 5 + 4 = 10 bytes.
    std::size_t size = 1;
    for (const auto& s : strings) size += ENTRY_HEAD_SIZE + 2 * s.size();
    // Exactly sized: a rebased log holds every record's data in memory at once.
    std::vector<std::uint8_t> out(size);
    std::uint8_t* p = out.data();
    for (const auto& s : strings) {
        store_entry_head(p, s.size());
        p += ENTRY_HEAD_SIZE;
        for (char16_t u : s) {
            store_le16(p, u);
            p += 2;
        }
    }
    *p = END_MARKER;
    return out;
}
