// The names of the update runs' log files in the temporary folder: the name
// a run takes when another run still writes the one its second gives, and
// which logs of earlier runs go, so that the folder keeps only the newest few.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The log names a run opened at `unix_seconds` tries, in turn: choice 1 is
// log_file_name's "<base>-<seconds>.log", choice n > 1 is
// "<base>-<seconds>-<n>.log" (<base>: QV_UPDATER_BASE_NAME). Setup looks for
// the newest "<base>-*.log", longest name first, so a run that had to take
// choice 2 is still the one it finds among the logs of that second.
std::string log_file_name_choice(std::int64_t unix_seconds, int choice);

// How many names a run tries before it gives up on the temporary folder.
inline constexpr int LOG_NAME_CHOICES = 100;

struct LogFileName {
    std::int64_t seconds;
    int choice;
    friend bool operator==(const LogFileName&, const LogFileName&) = default;
};

// The seconds and choice of a name that log_file_name_choice gives; nullopt
// for every other name (another program's file that only looks alike).
std::optional<LogFileName> parse_log_file_name(std::u16string_view name);

inline constexpr std::size_t LOGS_KEPT = 10;

// Of the names found in the temporary folder, the updater's logs to delete so
// that `kept` remain: `current` (this run's, never deleted) and the newest of
// the others, newest by the seconds in the name and then by the choice.
// Names that are not the updater's logs are never chosen.
std::vector<std::u16string> old_logs_to_delete(const std::vector<std::u16string>& names, std::u16string_view current,
                                               std::size_t kept = LOGS_KEPT);
