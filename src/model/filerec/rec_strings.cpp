#include "model/filerec/rec_strings.h"

#include "model/byte_io.h"

namespace {

constexpr std::uint8_t STRING_ENTRY = 0xFE;
constexpr std::uint8_t END_MARKER = 0xFF;

} // namespace

namespace {

// Whether any of `count` UTF-16LE code units is a surrogate, four at a time:
// a unit is one when its high byte masked with F8 is D8, so that lane of the
// masked word XOR D800 is zero. The zero-lane test may also flag a lane
// above a zero one, never miss one; a flag only sends the text to the full
// check.
bool has_surrogates(const std::uint8_t* units, std::size_t count) {
    constexpr std::uint64_t HIGH = 0xF800F800F800F800ull, SURROGATE = 0xD800D800D800D800ull;
    constexpr std::uint64_t ONES = 0x0001000100010001ull, TOPS = 0x8000800080008000ull;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint8_t* p = units + 2 * i;
        std::uint64_t w = std::uint64_t(load_le16(p)) | std::uint64_t(load_le16(p + 2)) << 16 |
                          std::uint64_t(load_le16(p + 4)) << 32 | std::uint64_t(load_le16(p + 6)) << 48;
        std::uint64_t x = (w & HIGH) ^ SURROGATE;
        if ((x - ONES) & ~x & TOPS) return true;
    }
    bool any = false;
    for (; i < count; ++i) any |= (units[2 * i + 1] & 0xF8) == 0xD8;
    return any;
}

} // namespace

bool is_valid_utf16_le(const std::uint8_t* units, std::size_t count) {
    // Paths almost never hold a surrogate: the quick test first, the pairs
    // only where it finds one.
    if (!has_surrogates(units, count)) return true;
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
