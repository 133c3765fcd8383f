/*
 * Cuts a command line into arguments in one pass. take_entry0 reads the program name by its own
 * rule and returns where the rest starts; the loop then builds each later argument in current, and
 * finish stores it at a separator or at the end. Quotes left open at the end still yield their
 * argument.
 */
#include "main/command_line.h"

namespace {

// Wider than is_separator: control characters end entry 0 but not a later argument.
bool is_entry0_end(char16_t c) { return c >= 0x01 && c <= 0x20; }
bool is_separator(char16_t c) { return c == u' ' || c == u'\t'; }

// Entry 0 has its own rule: quotes delimit it and backslashes are plain text.
std::size_t take_entry0(std::u16string_view line, std::u16string& entry0, bool& more) {
    more = true;
    if (line[0] == u'"') {
        std::size_t close = line.find(u'"', 1);
        if (close == std::u16string_view::npos) {
            entry0 = line.substr(1);
            more = false;
            return line.size();
        }
        entry0 = line.substr(1, close - 1);
        // The rest starts right after the quote, so "a"b gives two entries, a and b.
        return close + 1;
    }
    // Entry 0 stays empty and this one character is consumed.
    if (is_entry0_end(line[0])) return 1;
    std::size_t end = 0;
    while (end < line.size() && !is_entry0_end(line[end])) ++end;
    entry0 = line.substr(0, end);
    return end;
}

} // namespace

std::vector<std::u16string> split_command_line(std::u16string_view line, std::u16string_view module_path) {
    if (line.empty()) return {std::u16string(module_path)};

    std::vector<std::u16string> args(1);
    bool more;
    std::size_t i = take_entry0(line, args[0], more);
    if (!more) return args;

    std::u16string current;
    bool has_arg = false;      // an argument is being built (possibly empty, after a quote)
    bool in_quotes = false;
    bool just_closed = false;  // the previous character closed a quoted part

    auto finish = [&] {
        // has_arg, not the text, decides: "" stores an empty argument, while a run of separators
        // stores none.
        if (has_arg) args.push_back(current);
        current.clear();
        has_arg = false;
    };

    while (i < line.size()) {
        char16_t c = line[i];
        if (!in_quotes && is_separator(c)) {
            finish();
            just_closed = false;
            ++i;
            continue;
        }
        if (c == u'\\') {
            std::size_t run = 0;
            while (i + run < line.size() && line[i + run] == u'\\') ++run;
            i += run;
            has_arg = true;
            just_closed = false;
            if (i < line.size() && line[i] == u'"') {
                // Backslashes are halved only before a quote: three and a quote give one backslash
                // and a literal quote.
                current.append(run / 2, u'\\');
                if (run % 2 == 1) {
                    current += u'"';
                    ++i;
                }
                // An even run leaves the quote to be read as a quote.
            } else {
                current.append(run, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            has_arg = true;
            if (in_quotes) {
                in_quotes = false;
                just_closed = true;
            } else if (just_closed) {
                // "a""b c" gives a"b and c: the doubled quote is literal and the quoted part stays
                // closed, so the space splits.
                current += u'"';
                just_closed = false;
            } else {
                in_quotes = true;
            }
            ++i;
            continue;
        }
        current += c;
        has_arg = true;
        just_closed = false;
        ++i;
    }
    finish();
    return args;
}
