#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16, StrictConversionRejectsUnpairedSurrogates) {
    EXPECT_EQ(utf16_to_utf8(u"a\u00e9\u4e2d\U0001F600"), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
    EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), std::nullopt);
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', char16_t(0xDC00)}), std::nullopt);
    EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{u'a', char16_t(0xDC00), u'b'}), "a\xef\xbf\xbd" "b");
}

TEST(Utf8, StrictConversionRejectsMalformedInput) {
    EXPECT_EQ(utf8_to_utf16("a\xc3\xa9\xf0\x9f\x98\x80"), u"a\u00e9\U0001F600");
    for (const char* bad : {"\xc3", "\x80", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"}) {
        EXPECT_EQ(utf8_to_utf16(bad), std::nullopt) << bad;
        EXPECT_FALSE(is_valid_utf8(bad));
    }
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
