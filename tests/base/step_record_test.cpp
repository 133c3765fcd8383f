/*
 * Checks how log records are built from a format with {} places, and which part of that format a
 * script can look for. The same format serves both sides: values fill its places to make the text,
 * while the fixed text around them gives the match. Some checks run at compile time, so a wrong
 * place count stops the build.
 */
#include "base/step_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StepRecord, ValuesFillTheFormatInOrder) {
    struct Case {
        std::string_view format;
        std::vector<std::string_view> values;
        std::string text;
    } cases[] = {
        {"All files deleted", {}, "All files deleted"},
        {"Delete: {}", {"C:\\App\\_"}, "Delete: C:\\App\\_"},
        {"{} is running, wait a bit", {"Q.exe"}, "Q.exe is running, wait a bit"},
        {"Found {} running, pid {}, attempting to kill...",
         {"adb.exe", "9"},
         "Found adb.exe running, pid 9, attempting to kill..."},
        {"Starting: {}, {}", {"", "true"}, "Starting: , true"},
        // A value is written as it is, even one that looks like a format.
        {"Reading directory: {}", {"C:\\{}\\x"}, "Reading directory: C:\\{}\\x"},
    };
    for (const Case& c : cases) {
        std::string text;
        // Each call writes its values out in braces, so the count is chosen here. The default
        // branch reads exactly two; a row with three values would need a case of its own.
        switch (c.values.size()) {
            case 0: text = fill_record(c.format, {}); break;
            case 1: text = fill_record(c.format, {c.values[0]}); break;
            default: text = fill_record(c.format, {c.values[0], c.values[1]}); break;
        }
        EXPECT_EQ(text, c.text) << c.format;
    }
}

TEST(StepRecord, RecordConstantsWriteTheirFormat) {
    // The template argument is the number of {} places, and record_text is given that many values
    // after the record.
    constexpr RecordFormat<2> checking{"checking", "Checking for running {} processes... (attempt {})"};
    constexpr RecordFormat<0> plain{"plain", "Collected all directories and file handles"};
    EXPECT_EQ(record_text(checking, "Q.exe", std::to_string(12)),
              "Checking for running Q.exe processes... (attempt 12)");
    EXPECT_EQ(record_text(plain), "Collected all directories and file handles");
    static_assert(record_value_count("{}{} and {}") == 3);
    // Only an opening brace directly followed by a closing one counts as a place; the space here
    // makes it plain text.
    static_assert(record_value_count("no value { } here") == 0);
}

// What the scripts match: the format's first text, at the start, or anywhere
// for a record that begins with a value.
TEST(StepRecord, ScriptsMatchTheFirstTextOfTheFormat) {
    // The match text ends at the next {}: "{} keeps {} running" yields " keeps ", with both spaces
    // kept. The attempt record takes its text from the step's third string, "Rename: ", and not
    // from the prompt's "Renaming: ".
    struct Case {
        StepRecord record;
        RecordMatch match;
        std::string_view text;
    } cases[] = {
        {{"a", "All files deleted"}, RecordMatch::Start, "All files deleted"},
        {{"b", "Found {} running, pid {}"}, RecordMatch::Start, "Found "},
        {{"c", "{} is running, wait a bit"}, RecordMatch::Contains, " is running, wait a bit"},
        {{"d", "{} keeps {} running"}, RecordMatch::Contains, " keeps "},
        {attempt_step_record("e", RetryStep{"Renaming: ", 11, "Rename: "}), RecordMatch::Start, "Rename: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(record_match(c.record), c.match) << c.record.format;
        EXPECT_EQ(record_match_text(c.record), c.text) << c.record.format;
    }
    EXPECT_TRUE(attempt_step_record("e", RetryStep{"Renaming: ", 11, "Rename: "}).per_attempt);
}

} // namespace
