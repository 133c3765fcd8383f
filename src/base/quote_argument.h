// One argument of a command line, written so that CommandLineToArgvW (and
// Wine, for a Linux program) splits it back out as it was: in double quotes,
// a quote escaped and the backslashes before a quote or the end doubled.
// The program itself writes no command line: header only, for the tests and
// the tools built beside the program (the sign wrapper).
#pragma once

#include <string>
#include <string_view>

template <class Char>
std::basic_string<Char> quoted_argument(std::basic_string_view<Char> arg) {
    std::basic_string<Char> out(1, Char('"'));
    std::size_t backslashes = 0;
    for (Char c : arg) {
        if (c == Char('\\')) {
            ++backslashes;
            continue;
        }
        out.append(c == Char('"') ? backslashes * 2 + 1 : backslashes, Char('\\'));
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, Char('\\'));
    return out + Char('"');
}

inline std::u16string quote_argument(std::u16string_view arg) { return quoted_argument(arg); }
inline std::wstring quote_argument(std::wstring_view arg) { return quoted_argument(arg); }
