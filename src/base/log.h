// The update run's log: records are queued by the threads that make them and
// written by one writer thread, so logging never holds up the update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

enum class Level { Critical, Error, Warning, Info, Debug, Trace };

std::string_view level_short_name(Level level);

struct KeyValue {
    std::string key;
    std::string value;
};

struct Record {
    Level level;
    std::string message;
    std::vector<KeyValue> pairs;
};

struct LocalTime {
    int month;  // 1 to 12
    int day;
    int hour;
    int minute;
    int second;
    int millisecond;  // 0 to 999, truncated from the finer time
};

// "Apr 16 09:26:54.123"
std::string format_timestamp(const LocalTime& time);

// The pieces of one record's line in the order they are written, each meant
// for its own write so that a finished record is never half in a buffer:
// timestamp, level, message, then ", key: value" for each pair in the reverse
// of the record's order (no ", " before the first when the message is empty).
std::vector<std::string> format_record_pieces(const LocalTime& time, const Record& record);

// "<base>-<seconds since 1970>.log", <base> the build's QV_UPDATER_BASE_NAME
// ("quorvane-updater" by default). A clock set before 1970 gives a
// negative number, so the name stays distinct per second. The pattern is read
// outside this program (the installer takes the temporary folder's newest log
// to learn how the update ended): keep it.
std::string log_file_name(std::int64_t unix_seconds);

inline constexpr std::size_t LOG_QUEUE_CAPACITY = 128;

class LogSink {
public:
    virtual ~LogSink() = default;
    // A failed write (a full disk, say) loses that piece; logging goes on.
    virtual void write(std::string_view piece) = 0;
};

using LogClock = std::function<LocalTime()>;

class Log {
public:
    // Starts the writer thread, which owns `sink` from now on. Fails only when
    // the thread cannot be started.
    static Result<Log> start(std::unique_ptr<LogSink> sink, LogClock clock,
                             std::size_t capacity = LOG_QUEUE_CAPACITY);

    // Never waits for the file and never fails: a full queue drops the record
    // and counts it, and the count is reported before the next record that fits.
    void log(Level level, std::string message) const;
    void log(Record record) const;
    void info(std::string message) const { log(Level::Info, std::move(message)); }
    void warn(std::string message) const { log(Level::Warning, std::move(message)); }
    void error(std::string message) const { log(Level::Error, std::move(message)); }

    // Releasing the last copy reports what was dropped, writes out everything
    // queued and ends the writer thread before it returns.
    ~Log() = default;

    struct State;

private:
    explicit Log(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

struct OpenedLog {
    Log log;
    std::u16string path;  // full path of the log file
};

// Creates <base>-<seconds>.log (or the next free name of that second) as a
// new file in the temporary folder, GetTempPath2W's where the system has it,
// and starts its writer (Windows). `failed_path` receives the path that could
// not be created, when there is one.
Result<OpenedLog> open_log(std::u16string* failed_path = nullptr);
