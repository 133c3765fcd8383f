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

bool is_valid_utf16_le(const std::uint8_t* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        char16_t u = load_le16(units + 2 * i);
        if (u < 0xD800 || u > 0xDFFF) continue;
        char16_t next = i + 1 < count ? load_le16(units + 2 * i + 2) : 0;
        if (u > 0xDBFF || next < 0xDC00 || next > 0xDFFF) return false;
        ++i;
    }
    return true;
}

Result<RecStringList> decode_rec_strings(std::span<const std::uint8_t> data) {
    RecStringList list;
    list.reserve(10);
    auto r = scan_rec_strings(data, [&](std::size_t, std::size_t units_at, std::size_t count) {
        std::u16string text(count, u'\0');
        for (std::size_t i = 0; i < count; ++i) text[i] = load_le16(&data[units_at + 2 * i]);
        list.push_back(std::move(text));
    });
    if (!r) return fail(r.error());
    return list;
}

std::vector<std::uint8_t> encode_rec_strings(const RecStringList& strings) {
    std::size_t size = 1;
    for (const auto& s : strings) size += 5 + 2 * s.size();
    // Exactly sized: a rebased log holds every record's data in memory at once.
    std::vector<std::uint8_t> out(size);
    std::uint8_t* p = out.data();
    for (const auto& s : strings) {
        *p = STRING_ENTRY;
        store_le32(p + 1, static_cast<std::uint32_t>(-2 * static_cast<std::int64_t>(s.size())));
        p += 5;
        for (char16_t u : s) {
            store_le16(p, u);
            p += 2;
        }
    }
    *p = END_MARKER;
    return out;
}
