/*
 * Checks how a raw UTF-16 command line is split into arguments, and that the split undoes the
 * quoting. One loop runs a table of lines against the exact lists they must give, passing the same
 * module path each time. The second test sends arguments through quote_argument and then through
 * split_command_line, so it relies on the backslash and quote rules that the table pins down.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>

#include "base/quote_argument.h"
#include "base/text.h"

namespace {

using Args = std::vector<std::u16string>;

struct SplitCase {
    // Printed when the case fails, to name the rule that broke.
    const char* why;
    std::u16string line;
    // Includes entry 0, so a line with one argument expects two entries.
    Args expected;
};

// The rules of CommandLineToArgvW, one case per rule.
const SplitCase CASES[] = {
    {"empty line gives the module path", u"", {u"C:\\self.exe"}},
    {"plain words", u"prog a b", {u"prog", u"a", u"b"}},
    {"runs of spaces and tabs are one separator", u"prog  a\t \tb  ", {u"prog", u"a", u"b"}},
    {"quoted entry 0 keeps spaces and backslashes", u"\"C:\\a b\\\" x", {u"C:\\a b\\", u"x"}},
    {"unclosed quoted entry 0 takes the rest", u"\"C:\\a b x", {u"C:\\a b x"}},
    {"leading space makes entry 0 empty", u" a b", {u"", u"a", u"b"}},
    {"leading control character makes entry 0 empty", u"\x01" u"a", {u"", u"a"}},
    {"entry 0 ends at a control character, which only spaces and tabs skip",
     u"prog\x02x a", {u"prog", u"\x02x", u"a"}},
    {"quotes group words", u"p \"a b\" c", {u"p", u"a b", u"c"}},
    {"quotes in the middle of a word", u"p a\"b c\"d", {u"p", u"ab cd"}},
    {"2n backslashes and a quote: n backslashes, quote opens", u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
    {"2n+1 backslashes and a quote: n backslashes and a literal quote", u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
    {"backslash and quote: literal quote", u"p \\\"", {u"p", u"\""}},
    {"backslashes without a quote are literal", u"p a\\\\b\\", {u"p", u"a\\\\b\\"}},
    {"quote right after a closing quote is literal", u"p \"a\"\"b\"", {u"p", u"a\"b"}},
    {"literal quote after closing does not open a quoted part", u"p \"a\"\" b", {u"p", u"a\"", u"b"}},
    {"empty quoted argument", u"p \"\" x", {u"p", u"", u"x"}},
    {"empty quoted argument at the end", u"p x \"\"", {u"p", u"x", u""}},
    {"quote opened at the very end is an empty argument", u"p \"", {u"p", u""}},
    {"open quoted part ends at the end of the line", u"p \"a b", {u"p", u"a b"}},
    {"trailing spaces make no empty argument", u"p a   ", {u"p", u"a"}},
    {"only entry 0", u"prog", {u"prog"}},
    {"unpaired surrogate is kept as it is", u"p \xD800x", {u"p", u"\xD800x"}},
};

TEST(SplitCommandLine, FollowsTheSystemRules) {
    // The module path goes in with each line, but only the empty line may return it: a line that
    // starts with a space has an empty entry 0 instead.
    for (const auto& c : CASES) {
        EXPECT_EQ(split_command_line(c.line, u"C:\\self.exe"), c.expected) << c.why;
    }
}

// What the tests and tools write for a program to read: every argument comes
// back whole, the backslashes before a quote and at the end included.
TEST(QuoteArgument, ComesBackWholeFromTheSplit) {
    // The single backslash before the inner quote becomes 2*1+1 = 3, and the single one at the end
    // becomes 2, because the closing quote follows it.
    EXPECT_EQ(quote_argument(u"a\\\"b c\\"), u"\"a\\\\\\\"b c\\\\\"");
    const std::u16string args[] = {u"", u"plain", u"a b", u"tab\there", u"C:\\a b\\", u"ends\\\\",
                                   u"say \"hi\"", u"\\\"", u"a\\\\\"b", u"\"", u"\\"};
    // The argument stands after "p " because entry 0 has other rules: there a backslash does not
    // escape a quote.
    for (const std::u16string& arg : args)
        EXPECT_EQ(split_command_line(u"p " + quote_argument(arg), u"C:\\self.exe"), (Args{u"p", arg}))
            << utf16_to_utf8_lossy(arg);
}

} // namespace
