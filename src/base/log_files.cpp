/*
 * Builds and reads back the names of log files and picks the old logs to delete. It works on names
 * alone and touches no file. Names that don't parse exactly as the program writes them are never
 * picked, so other files in the folder stay out of the list.
 */
#include "base/log_files.h"

#include <algorithm>

#include "base/log.h"
#include "base/product.h"

namespace {

constexpr std::u16string_view PREFIX = u"" QV_UPDATER_BASE_NAME "-";
constexpr std::u16string_view SUFFIX = u".log";

// Decimal digits as log_file_name writes them: no sign, no leading zero, and
// few enough to fit.
std::optional<std::int64_t> natural_number(std::u16string_view digits) {
    // 18 digits stay below the 64-bit maximum of about 9.2e18, so the sum below can't overflow.
    // "0" passes, "05" doesn't.
    if (digits.empty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == u'0')) return std::nullopt;
    std::int64_t value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

std::string log_file_name_choice(std::int64_t unix_seconds, int choice) {
    if (choice <= 1) return log_file_name(unix_seconds);
    return QV_UPDATER_BASE_NAME "-" + std::to_string(unix_seconds) + "-" + std::to_string(choice) + ".log";
}

std::optional<LogFileName> parse_log_file_name(std::u16string_view name) {
    if (!name.starts_with(PREFIX) || !name.ends_with(SUFFIX)) return std::nullopt;
    // The prefix ends in a dash that the suffix lacks, so the two can't overlap and the length
    // can't go below zero.
    std::u16string_view rest = name.substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
    bool negative = rest.starts_with(u'-');
    if (negative) rest.remove_prefix(1);
    // The minus sign is already removed, so a dash found here starts the choice: "-5-2" gives
    // seconds -5, choice 2.
    std::size_t dash = rest.find(u'-');
    auto seconds = natural_number(rest.substr(0, dash));
    if (!seconds || (negative && *seconds == 0)) return std::nullopt;
    LogFileName out{negative ? -*seconds : *seconds, 1};
    if (dash != std::u16string_view::npos) {
        auto choice = natural_number(rest.substr(dash + 1));
        if (!choice || *choice < 2 || *choice > LOG_NAME_CHOICES) return std::nullopt;
        out.choice = static_cast<int>(*choice);
    }
    return out;
}

std::vector<std::u16string> old_logs_to_delete(const std::vector<std::u16string>& names, std::u16string_view current,
                                               std::size_t kept) {
    struct Old {
        LogFileName id;
        std::u16string name;
    };
    std::vector<Old> others;
    for (const std::u16string& name : names) {
        if (name == current) continue;
        if (auto id = parse_log_file_name(name)) others.push_back({*id, name});
    }
    // The current log takes one of the kept places: 5 leaves room for 4 others. With 0 or 1 all
    // others go, but never the current one.
    std::size_t others_kept = kept > 0 ? kept - 1 : 0;
    if (others.size() <= others_kept) return {};
    std::sort(others.begin(), others.end(), [](const Old& a, const Old& b) {
        // Newest first, compared as numbers, so that choice 10 counts as newer than choice 2.
        return a.id.seconds != b.id.seconds ? a.id.seconds > b.id.seconds : a.id.choice > b.id.choice;
    });
    std::vector<std::u16string> out;
    for (std::size_t i = others_kept; i < others.size(); ++i) out.push_back(others[i].name);
    return out;
}
