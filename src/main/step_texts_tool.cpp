// A program of the build, run on the build machine: writes the step table as
// the scripts read it (scripts/update_phases.py), and fails the build when
// Setup's include reads another success record than the updater writes.
//
//   step_texts_tool PHASES_FILE UPDATER_ISI
#include <fstream>
#include <iostream>
#include <string>

#include "main/step_table.h"

namespace {

// Escapes only the quote and the backslash, so a"b becomes "a\"b". Control characters pass through
// as they are, so the texts must hold none.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string phases_text() {
    std::string out =
        "# The steps of an update in the order they run, and the records of its log\n"
        "# that begin (the first of a step) or continue each: the updater's step\n"
        "# table (src/main/step_table.h) as text, for scripts/update_phases.py,\n"
        "# written by the build. A record's text is the part of its message that\n"
        "# the scripts match: its start, or, for a record that begins with a\n"
        "# process name, a part of it.\n"
        "#\n"
        "# step   <TAB> name <TAB> attempt limit (0: not retried) <TAB> action text <TAB> attempt record\n"
        "# record <TAB> step <TAB> name <TAB> start|contains <TAB> text\n"
        "# Texts are JSON strings.\n";
    // Each step line is followed by its own record lines, in table order, which is how a reader
    // tells the beginning record from the continuing ones.
    for (const UpdateStep& step : UPDATE_STEPS) {
        // The "waiting" step, for example, is not retried and gives the limit 0 and two empty
        // strings, "" and "", so the number of fields stays the same.
        out += "step\t" + std::string(step.name) + "\t" + std::to_string(step.retry.attempt_limit) + "\t" +
               json_string(step.retry.action) + "\t" + json_string(step.retry.attempt_record) + "\n";
        for (const StepRecord& r : step.records)
            out += "record\t" + std::string(step.name) + "\t" + std::string(r.name) + "\t" +
                   (record_match(r) == RecordMatch::Start ? "start" : "contains") + "\t" +
                   json_string(record_match_text(r)) + "\n";
    }
    return out;
}

// The include holds the success record once, as the define that its code
// reads: `#define UpdaterSuccessRecord "<text>"`. Returns what is wrong, or
// nothing.
std::string check_include(const std::string& path, std::istream& in) {
    // The trailing space is part of the match, so a longer name that merely begins the same way is
    // not taken for this define.
    const std::string define = "#define UpdaterSuccessRecord ";
    // The quotes belong to the expected value, because the define's value is compared as written
    // in the include.
    const std::string expected = "\"" + std::string(UPDATE_SUCCESS_RECORD.format) + "\"";
    std::string found;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (line.starts_with(define)) {
            // The stream is opened in binary mode, so a line that ends in CRLF still carries its
            // '\r' here; without the trimming it would never equal the expected value.
            std::string value = line.substr(define.size());
            while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
            if (value != expected)
                return where + "UpdaterSuccessRecord is " + value + ", but the updater ends a successful update's log "
                       "with " + expected + " (src/update/update_steps.h)";
            found = where;
        } else if (line.find(UPDATE_SUCCESS_RECORD.format) != std::string::npos) {
            return where + "a copy of the success record: read it as {#UpdaterSuccessRecord}";
        }
    }
    // `found` holds the position of a matching define and is never empty once one was seen.
    if (found.empty()) return path + ": no line " + define + expected + " (the success record the updater writes)";
    return "";
}

} // namespace

// Returns 2 for wrong usage and 1 for any other failure. The include is checked before the phases
// file is opened, so a mismatch leaves an existing phases file as it was.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: step_texts_tool PHASES_FILE UPDATER_ISI\n";
        return 2;
    }
    std::ifstream include(argv[2], std::ios::binary);
    if (!include) {
        std::cerr << argv[2] << ": cannot be read\n";
        return 1;
    }
    if (std::string wrong = check_include(argv[2], include); !wrong.empty()) {
        std::cerr << wrong << "\n";
        return 1;
    }
    // Binary mode keeps the line ends as "\n" on every build machine.
    std::ofstream phases(argv[1], std::ios::binary | std::ios::trunc);
    phases << phases_text();
    // The flush brings out write errors still hidden by buffering. It also catches a failed open,
    // since the stream is then already in a failed state.
    if (!phases.flush()) {
        std::cerr << argv[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
