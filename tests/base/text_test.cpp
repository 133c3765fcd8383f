#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16, StrictConversionRejectsUnpairedSurrogates) {
    EXPECT_EQ(utf16_to_utf8(u"a\u00e9\u4e2d\U0001F600"), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
    EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), std::nullopt);
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', char16_t(0xDC00)}), std::nullopt);
    EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{u'a', char16_t(0xDC00), u'b'}), "a\xef\xbf\xbd" "b");
}

// Both validators read UTF-16 alike: the text in memory and as UTF-16LE bytes.
TEST(Utf16, ValidatorsAgreeOnEveryPlacementOfASurrogate) {
    struct Case {
        std::u16string units;
        bool valid;
    } cases[] = {
        {u"", true},
        {u"plain \u00e9\uD7FF\uE000\uFFFF", true},
        {u"\U0001F600 and \U0010FFFF", true},
        {{u'a', char16_t(0xD800)}, false},              // high at the end
        {{char16_t(0xD800), u'a'}, false},              // high before a non-surrogate
        {{u'a', char16_t(0xDC00), u'b'}, false},        // lone low
        {{char16_t(0xDC00), char16_t(0xD800)}, false},  // a pair the wrong way round
        {{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}, false},
        {{u'a', char16_t(0xD83D), char16_t(0xDE00), u'b'}, true},              // a pair inside
        {{char16_t(0xD83D), char16_t(0xDE00), char16_t(0xDE00)}, false},       // a pair, then a lone low
    };
    for (const Case& c : cases) {
        std::string bytes;
        for (char16_t u : c.units) bytes += {char(u & 0xFF), char(u >> 8)};
        EXPECT_EQ(is_valid_utf16(c.units), c.valid) << utf16_to_utf8_lossy(c.units);
        EXPECT_EQ(is_valid_utf16_le(reinterpret_cast<const std::uint8_t*>(bytes.data()), c.units.size()), c.valid)
            << utf16_to_utf8_lossy(c.units);
        EXPECT_EQ(utf16_to_utf8(c.units).has_value(), c.valid);
    }
}

TEST(Utf8, StrictConversionRejectsMalformedInput) {
    EXPECT_EQ(utf8_to_utf16("a\xc3\xa9\xf0\x9f\x98\x80"), u"a\u00e9\U0001F600");
    for (const char* bad : {"\xc3", "\x80", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"}) {
        EXPECT_EQ(utf8_to_utf16(bad), std::nullopt) << bad;
        EXPECT_FALSE(is_valid_utf8(bad));
    }
}

// Each byte that starts no valid sequence stands for one U+FFFD; the valid
// text around it stays.
TEST(Utf8, LossyConversionReplacesEachBadByte) {
    struct Case {
        const char* bytes;
        std::u16string units;
    } cases[] = {
        {"a\xc3\xa9\xf0\x9f\x98\x80", u"a\u00e9\U0001F600"},
        {"a\xff" "b", u"a\uFFFDb"},
        {"\xc3", u"\uFFFD"},
        {"\xc0\x80z", u"\uFFFD\uFFFDz"},
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_utf16_lossy(c.bytes), c.units) << c.bytes;
}

TEST(HexLower, HasNoLeadingZeros) {
    EXPECT_EQ(hex_lower(0), "0");
    EXPECT_EQ(hex_lower(0xa1), "a1");
    EXPECT_EQ(hex_lower(0x0215f804), "215f804");
    EXPECT_EQ(hex_lower(0xFFFFFFFF), "ffffffff");
}

TEST(QuoteEscaped, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(quote_escaped("a\\b\"c'd\te\nf\rg\x01h\x7f\xc3\xa9"),
              "\"a\\\\b\\\"c\\'d\\te\\nf\\rg\\u{1}h\\u{7f}\xc3\xa9\"");
}

// A name that looks harmless in the log but holds invisible or reordering
// characters must show them: each reads \u{hex}, and letters stay letters.
TEST(QuoteEscaped, EscapesWhatDoesNotPrintAndKeepsLettersOfEveryScript) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"a\u2028b", "a\\u{2028}b"},           // line separator
        {u"a\u2029b", "a\\u{2029}b"},           // paragraph separator
        {u"a\u200Bb", "a\\u{200b}b"},           // zero-width space
        {u"\uFEFFa", "\\u{feff}a"},             // byte order mark
        {u"\u00ADx", "\\u{ad}x"},               // soft hyphen
        {u"x\u200Ey\u200Fz", "x\\u{200e}y\\u{200f}z"},  // left-to-right and right-to-left marks
        {u"\u202Ecod.exe", "\\u{202e}cod.exe"}, // right-to-left override
        {u"\u202A\u202B\u202C\u202D", "\\u{202a}\\u{202b}\\u{202c}\\u{202d}"},
        {u"\u2066\u2067\u2068\u2069", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},  // isolates
        {u"\u061C\u2060\u2064", "\\u{61c}\\u{2060}\\u{2064}"},
        {u"\U000E0041", "\\u{e0041}"},          // a tag character
        {u"\uFFFE\uFFFF\uFDD0", "\\u{fffe}\\u{ffff}\\u{fdd0}"},
        // Noncharacters outside the first plane, and NUL, whose hex has no digit to drop.
        {u"\U0001FFFE\U0010FFFF", "\\u{1fffe}\\u{10ffff}"},
        {std::u16string(u"a\0b", 3), "a\\u{0}b"},
        {u"\u0085", "\\u{85}"},                  // next line, a C1 control
        {u"caf\u00e9 \u65e5\u672c \u0420\u0443\u0441 \u05e9\u05dc\u05d5\u05dd \u0639\u0631\u0628",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xd0\xa0\xd1\x83\xd1\x81 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d "
         "\xd8\xb9\xd8\xb1\xd8\xa8"},
        {u"\u00a0\u3000\u200A", "\xc2\xa0\xe3\x80\x80\xe2\x80\x8a"},  // spaces that show as spaces
        {u"\U0001F600\uFFFD", "\xf0\x9f\x98\x80\xef\xbf\xbd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quote_escaped(*utf16_to_utf8(c.in)), "\"" + c.out + "\"") << c.out;
}

TEST(WideToString, StopsAtTheFirstZeroOrTheCount) {
    const char16_t units[] = {u'a', u'b', 0, u'c'};
    EXPECT_EQ(wide_to_string(units, 4), "ab");
    EXPECT_EQ(wide_to_string(units, 1), "a");
    EXPECT_EQ(wide_to_string(units + 2, 2), "");
    const char16_t no_zero[] = {u'x', u'y', u'z'};
    EXPECT_EQ(wide_to_string(no_zero, 3), "xyz");
    const char16_t pair[] = {0xD83D, 0xDE00};  // U+1F600
    EXPECT_EQ(wide_to_string(pair, 2), "\xf0\x9f\x98\x80");
}

TEST(WideToString, UnpairedSurrogateFails) {
    const char16_t high_alone[] = {u'a', 0xD83D, u'b'};
    const char16_t cut_pair[] = {0xD83D, 0xDE00};
    for (auto r : {wide_to_string(high_alone, 3), wide_to_string(cut_pair, 1)}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), Error::other("Could not convert from utf16"));
    }
}

} // namespace
