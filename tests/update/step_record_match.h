// Reading a log by the step table, as the scripts do (scripts/update_phases.py):
// a record belongs to the first entry of the table whose format's first text
// it starts with (or, for a format that begins with a value, contains).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/step_table.h"

struct MatchedRecord {
    const UpdateStep* step;
    const StepRecord* record;
};

inline std::optional<MatchedRecord> match_step_record(std::string_view message) {
    for (const UpdateStep& step : UPDATE_STEPS)
        for (const StepRecord& record : step.records) {
            const std::string_view text = record_match_text(record);
            bool hit = record_match(record) == RecordMatch::Start ? message.starts_with(text)
                                                                  : message.find(text) != std::string_view::npos;
            if (hit) return MatchedRecord{&step, &record};
        }
    return std::nullopt;
}

// A captured line, "INFO message", without its level.
inline std::string_view message_of(std::string_view line) {
    return line.size() > 5 && line[4] == ' ' ? line.substr(5) : line;
}

// The names of the table's records that the lines match, in order.
inline std::vector<std::string> matched_record_names(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines)
        if (auto m = match_step_record(message_of(line))) names.emplace_back(m->record->name);
    return names;
}
