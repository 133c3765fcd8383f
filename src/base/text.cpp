#include "base/text.h"

#include <cstdint>

namespace {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at `i` and advances; nullopt (advancing one byte) on bad input.
std::optional<char32_t> next_utf8(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    std::size_t len;
    char32_t c;
    if (b0 < 0x80) { ++i; return b0; }
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; c = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; c = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; c = b0 & 0x07; }
    else { ++i; return std::nullopt; }
    if (i + len > s.size()) { ++i; return std::nullopt; }
    for (std::size_t k = 1; k < len; ++k) {
        std::uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) { ++i; return std::nullopt; }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += len;
    return c;
}

constexpr bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The one reading of UTF-16: decodes the code point at `i` of `count` units
// (unit(k) gives the k-th) and advances past it; nullopt, advancing one
// unit, for a surrogate that is not part of a high-low pair.
template <class Unit>
std::optional<char32_t> next_utf16(Unit unit, std::size_t count, std::size_t& i) {
    char32_t u = unit(i++);
    if (u < 0xD800 || u > 0xDFFF) return u;
    if (!is_high_surrogate(u) || i == count) return std::nullopt;
    char32_t low = unit(i);
    if (!is_low_surrogate(low)) return std::nullopt;
    ++i;
    return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
}

template <class Unit>
bool all_valid_utf16(Unit unit, std::size_t count) {
    for (std::size_t i = 0; i < count;)
        if (!next_utf16(unit, count, i)) return false;
    return true;
}

template <class OnBad>
bool convert_utf16(std::u16string_view units, std::string& out, OnBad on_bad) {
    out.reserve(units.size());
    auto unit = [&](std::size_t k) { return units[k]; };
    for (std::size_t i = 0; i < units.size();) {
        if (auto c = next_utf16(unit, units.size(), i)) {
            append_utf8(out, *c);
        } else if (!on_bad(out)) {
            return false;
        }
    }
    return true;
}

// What a reader of the log cannot see or that changes what is around it:
// controls, the format characters (zero-width spaces and joiners, the byte
// order mark, the bidirectional marks, embeddings and isolates, invisible
// operators, tags), the line and paragraph separators and the noncharacters.
bool is_printable(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range HIDDEN[] = {
        {0x00, 0x1F},       {0x7F, 0x9F},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},
        {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFDD0, 0xFDEF},
        {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
        {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    if ((c & 0xFFFE) == 0xFFFE) return false;  // U+FFFE and U+FFFF of every plane
    for (const Range& r : HIDDEN)
        if (c >= r.first && c <= r.last) return false;
    return true;
}

// Appends `bytes` as UTF-16; a byte that starts no valid sequence ends the
// conversion with false, or becomes U+FFFD when `replace_bad`.
bool convert_utf8(std::string_view bytes, std::u16string& out, bool replace_bad) {
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        auto c = next_utf8(bytes, i);
        if (!c && !replace_bad) return false;
        char32_t v = c.value_or(REPLACEMENT);
        if (v >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(v);
        }
    }
    return true;
}

} // namespace

std::optional<std::string> utf16_to_utf8(std::u16string_view units) {
    std::string out;
    if (!convert_utf16(units, out, [](std::string&) { return false; })) return std::nullopt;
    return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view units) {
    std::string out;
    convert_utf16(units, out, [](std::string& o) { append_utf8(o, REPLACEMENT); return true; });
    return out;
}

std::optional<std::u16string> utf8_to_utf16(std::string_view bytes) {
    std::u16string out;
    if (!convert_utf8(bytes, out, false)) return std::nullopt;
    return out;
}

std::u16string utf8_to_utf16_lossy(std::string_view bytes) {
    std::u16string out;
    convert_utf8(bytes, out, true);
    return out;
}

bool is_valid_utf16(std::u16string_view units) {
    return all_valid_utf16([&](std::size_t k) { return units[k]; }, units.size());
}

bool is_valid_utf16_le(const std::uint8_t* bytes, std::size_t count) {
    // Paths almost never hold a surrogate: one quick look at every unit's
    // high byte first, the pairs only where it finds one.
    unsigned found = 0;
    for (std::size_t k = 0; k < count; ++k) found |= (bytes[2 * k + 1] & 0xF8u) == 0xD8u;
    if (!found) return true;
    return all_valid_utf16([&](std::size_t k) { return char16_t(bytes[2 * k] | bytes[2 * k + 1] << 8); }, count);
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();)
        if (!next_utf8(bytes, i)) return false;
    return true;
}

std::string hex_lower(std::uint32_t value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), DIGITS[value & 0xF]);
        value >>= 4;
    } while (value);
    return s;
}

std::string quote_escaped(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = next_utf8(text, i).value_or(REPLACEMENT);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (!is_printable(c)) {
                std::string digits;
                for (char32_t v = c; v; v >>= 4) digits.insert(digits.begin(), hex[v & 0xF]);
                out += "\\u{" + (digits.empty() ? std::string("0") : digits) + "}";
            } else {
                append_utf8(out, c);
            }
        }
    }
    return out + "\"";
}

Error not_unicode_error() { return Error::other("Could not convert from utf16"); }

Result<std::string> wide_to_string(const char16_t* buffer, std::size_t count) {
    std::size_t length = 0;
    while (length < count && buffer[length] != 0) ++length;
    auto text = utf16_to_utf8(std::u16string_view(buffer, length));
    if (!text) return fail(not_unicode_error());
    return std::move(*text);
}
