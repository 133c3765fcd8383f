// A record of the log that tells which step of an update is running, as
// scripts read it. Its format is its text, with "{}" where a value goes; a
// record constant names how many values it takes, and the compiler holds the
// format and every call to that count.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/retry.h"

struct StepRecord {
    std::string_view name;  // what the scripts call it
    std::string_view format;
    // An attempt record of a retried step: attempt_record() writes it, the
    // subject and " (attempt n)" after the format.
    bool per_attempt = false;
};

inline constexpr std::string_view RECORD_VALUE = "{}";

constexpr std::size_t record_value_count(std::string_view format) {
    std::size_t count = 0;
    for (std::size_t at = format.find(RECORD_VALUE); at != std::string_view::npos;
         at = format.find(RECORD_VALUE, at + RECORD_VALUE.size()))
        ++count;
    return count;
}

// A record with `Values` values: a format with another count does not compile.
template <std::size_t Values>
struct RecordFormat : StepRecord {
    consteval RecordFormat(std::string_view record_name, std::string_view record_format)
        : StepRecord{record_name, record_format} {
        if (record_value_count(record_format) != Values) throw "the format's count of {} is not the record's";
    }
};

// The attempt record of a retried step, as the table lists it.
constexpr StepRecord attempt_step_record(std::string_view name, const RetryStep& step) {
    return {name, step.attempt_record, true};
}

// How a script finds a record: by its format's first text, at the start of
// the message, or anywhere in it for a record that begins with a value (a
// process name).
enum class RecordMatch { Start, Contains };

constexpr RecordMatch record_match(const StepRecord& record) {
    return record.format.starts_with(RECORD_VALUE) ? RecordMatch::Contains : RecordMatch::Start;
}

constexpr std::string_view record_match_text(const StepRecord& record) {
    std::string_view text = record.format;
    if (text.starts_with(RECORD_VALUE)) text.remove_prefix(RECORD_VALUE.size());
    return text.substr(0, text.find(RECORD_VALUE));
}

// The format with each "{}" replaced by the next value.
std::string fill_record(std::string_view format, std::initializer_list<std::string_view> values);

template <std::size_t Values, class... Texts>
    requires(sizeof...(Texts) == Values && (std::is_convertible_v<const Texts&, std::string_view> && ...))
std::string record_text(const RecordFormat<Values>& record, const Texts&... values) {
    return fill_record(record.format, {std::string_view(values)...});
}
