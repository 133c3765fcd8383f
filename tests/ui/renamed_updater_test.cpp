// The updater of a build for another product, run for real and read as its
// users meet it: every box, the progress window, the log's name and lines.
// The build (scripts/test.sh) sets only
//   QV_PRODUCT_NAME        "Tallyfox Ledger"
//   QV_PRODUCT_EXECUTABLE  "TallyfoxLedger.exe"
//   QV_HELPER_EXECUTABLES  "sync\tfsync.exe"
// so the caption, the request line and the base name derive from the name.
// The texts expected are written out here: the headers of this build hold
// the default product's.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ui_driver_client.h"
#include "win_test_support.h"

namespace {

const std::string CAPTION = "Tallyfox Ledger";
// Ends with the blank line after which the log's name follows, so a test can cut the text at this
// length and check the rest by itself.
const std::string REPORT_START =
    "Failed to install Tallyfox Ledger update.\n\n"
    "Updates may fail due to anti-virus software and/or runaway processes. Please try restarting your machine "
    "before attempting to update again.\n\n"
    "If update fails repeatedly, please attach the following log file to a problem report:\n\n";
// The boxes and the progress window share the caption in this build: the
// window is the one with the progress bar.
UiDriverOptions progress_window_of(const ChildProcess& program) {
    UiDriverOptions options;
    options.pid = program.pid();
    // Narrows the search to a window that has such a child, because the caption alone would also
    // match a box of the same process.
    options.child_class = "msctls_progress32";
    options.timeout_ms = 15000;
    return options;
}

// And the boxes are the others.
UiDriverOptions boxes_of(const ChildProcess* program = nullptr) {
    UiDriverOptions options;
    options.caption = CAPTION;
    options.no_child_class = "msctls_progress32";
    // Without a program the search goes by caption alone. That allows an answerer to be started
    // before the program, when no process id exists yet.
    if (program) options.pid = program->pid();
    return options;
}

// Starts with the blank line that separates it from the error, so it can be appended directly to
// an error text.
const std::string PROMPT_END = "\n\nPlease verify there are no Tallyfox Ledger processes still executing.";

// Quoted so that a path with spaces remains one argument; the callers append their own arguments
// after it.
std::u16string updater() { return quote_argument(wine_path(QV_RENAMED_UPDATER_EXE)); }

std::string lower(std::string text) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool names_the_default_product(const std::string& text) {
    // The text is lowered first, so the names are found in any mix of capitals, for example in a
    // file name as well as in a caption.
    std::string l = lower(text);
    return l.find("quorvane") != std::string::npos || l.find("veskaro") != std::string::npos ||
           l.find("github") != std::string::npos;
}

// Starts the updater with TMP and TEMP at `temp` (which GetTempPathW reads).
std::optional<ChildProcess> start_with_temp(const std::u16string& args, const std::u16string& temp) {
    auto* folder = as_wchar(temp);
    // Windows limits a variable to 32767 characters, so with the terminator any value fits.
    wchar_t tmp[32768], tmp_env[32768];
    const bool had_tmp = GetEnvironmentVariableW(L"TMP", tmp, 32768) > 0;
    const bool had_temp = GetEnvironmentVariableW(L"TEMP", tmp_env, 32768) > 0;
    // A child receives a copy of its parent's environment when it is created, so the variables are
    // changed in this process just for the start.
    SetEnvironmentVariableW(L"TMP", folder);
    SetEnvironmentVariableW(L"TEMP", folder);
    auto child = ChildProcess::start(updater() + u" " + args);
    // Restoring them does not touch the running child. A null value deletes the variable, which
    // returns one that was not set before to that state; this happens whether or not the start
    // succeeded.
    SetEnvironmentVariableW(L"TMP", had_tmp ? tmp : nullptr);
    SetEnvironmentVariableW(L"TEMP", had_temp ? tmp_env : nullptr);
    return child;
}

std::vector<std::u16string> logs_in(const std::u16string& folder) {
    std::vector<std::u16string> names;
    // Subfolders are left out, so the count checked by the caller is of files alone.
    for (const FolderEntry& entry : entries_in(folder))
        if (!entry.has_directory_attribute()) names.push_back(entry.name);
    return names;
}

std::vector<std::string> lines_without_timestamps(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline is kept too. A newline at the very end adds no empty line:
        // "a\nb\n" gives "a" and "b", since start then equals the size and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // The stamp in the example is 20 characters long including its final space: 7 for the
        // date, 12 for the time, 1 after it. Lines of 20 characters or fewer, empty ones included,
        // are kept whole.
        lines.push_back(line.size() > 20 ? line.substr(20) : line);  // "Dec 20 22:51:03.527 "
        start = end + 1;
    }
    return lines;
}

TEST(RenamedUpdater, ErrorDemonstrationReportsUnderTheProductsNameAndAsksForAProblemReport) {
    auto program = ChildProcess::start(updater() + u" --error x");
    ASSERT_TRUE(program);
    // The program starts first here, so the answerer can be bound to its process id; the box stays
    // open until it is answered, so starting later misses nothing.
    auto answerer = BoxAnswerer::start({"ok"}, boxes_of(&*program));
    ASSERT_TRUE(answerer);
    BoxAnswers answers = answerer->finish();
    EXPECT_EQ(program->wait(30000), 0u);
    ASSERT_TRUE(answers.all_answered()) << "no box captioned \"" << CAPTION << "\"";
    ASSERT_EQ(answers.boxes.size(), 1u);
    const std::string& text = answers.boxes[0].text;
    ASSERT_TRUE(text.starts_with(REPORT_START)) << text;
    // The match covers all that follows the fixed part, so the demonstration must give a bare file
    // name with no folder in front of it.
    EXPECT_TRUE(std::regex_match(text.substr(REPORT_START.size()), std::regex("tallyfox-ledger-updater-[0-9]+\\.log")))
        << text;
}

TEST(RenamedUpdater, ProgressWindowIsCaptionedWithTheProductAndHoldsOffALogOff) {
    auto program = ChildProcess::start(updater() + u" --gui");
    ASSERT_TRUE(program);
    UiDriverOptions options = progress_window_of(*program);
    auto window = inspect_window(CAPTION, options);
    ASSERT_TRUE(window) << "no window captioned \"" << CAPTION << "\"";
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->topmost);
    const ChildControl* text = window->child("Static");
    // The checks below use the pointer, which is null when the window has no such child.
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "Updating Tallyfox Ledger...");
    EXPECT_EQ(answer_to_end_session_query(CAPTION, options), "wait");
    // No box is answered in this run: the demonstration ends by itself and with success.
    EXPECT_EQ(program->wait(20000), 0u);
}

TEST(RenamedUpdater, RetryPromptsAndTheReportNameTheProduct) {
    UiDriverOptions boxes = boxes_of();
    // Started before the program and therefore without a process id. The two answers cover both
    // ways on: Retry brings the same prompt again, Cancel leads to the report.
    auto prompts = BoxAnswerer::start({"retry", "cancel"}, boxes);
    ASSERT_TRUE(prompts);
    auto program = ChildProcess::start(updater() + u" --retry-simulation");
    ASSERT_TRUE(program);
    BoxAnswers answered = prompts->finish();
    ASSERT_TRUE(answered.all_answered());
    ASSERT_EQ(answered.boxes.size(), 2u);
    for (const AnsweredBox& box : answered.boxes)
        EXPECT_EQ(box.text, "There was an error while simulating a failed retry operation:\n\n"
                            "[[Simulated error message]]" + PROMPT_END);

    // The program is now known, so the answerer for the report is bound to it.
    boxes.pid = program->pid();
    // The report is deliberately still unanswered: it keeps the program alive, and its progress
    // window with it, while the window is read. The answerer for the report must therefore start
    // after this.
    auto window = inspect_window(CAPTION, progress_window_of(*program));  // behind the report
    ASSERT_TRUE(window);
    EXPECT_EQ(window->child("Static") ? window->child("Static")->text : "", "Updating Tallyfox Ledger...");
    auto report = BoxAnswerer::start({"ok"}, boxes);
    ASSERT_TRUE(report);
    BoxAnswers reported = report->finish();
    ASSERT_EQ(reported.boxes.size(), 1u);
    EXPECT_TRUE(reported.boxes[0].text.starts_with(REPORT_START)) << reported.boxes[0].text;
    // The simulation ends with 0 although it showed a failure report, unlike the real updates
    // below, which end with 1.
    EXPECT_EQ(program->wait(20000), 0u);
}

TEST(RenamedUpdater, LogUnavailableBoxNamesTheProductAndTheLogItCouldNotCreate) {
    ScopedTempDir dir;
    // This folder is never created, so the log file has nowhere to go.
    const std::u16string missing = dir / u"no such folder";
    auto answerer = BoxAnswerer::start({"ok"}, boxes_of());
    ASSERT_TRUE(answerer);
    ScopedTempDir app;
    // The application path handed to the updater does exist, which leaves the missing log folder
    // as the thing under test.
    ASSERT_TRUE(write_file(app / u"TallyfoxLedger.exe", "stand-in"));
    auto program = start_with_temp(quote_argument(app / u"TallyfoxLedger.exe") + u" false", missing);
    ASSERT_TRUE(program);
    BoxAnswers answers = answerer->finish();
    EXPECT_EQ(program->wait(30000), 1u);
    ASSERT_EQ(answers.boxes.size(), 1u);
    const std::string& text = answers.boxes[0].text;
    // Stops before the number in the log's name, which is different from run to run and is left
    // unchecked.
    const std::string start = "Failed to install Tallyfox Ledger update.\n\n"
                              "The update was not started because its log file could not be created:\n\n" +
                              utf16_to_utf8_lossy(missing) + "\\tallyfox-ledger-updater-";
    EXPECT_TRUE(text.starts_with(start)) << text;
    EXPECT_FALSE(names_the_default_product(text)) << text;
}

TEST(RenamedUpdater, UpdateEndsTheHelperAndLogsUnderTheProductsNames) {
    // An application folder with no update in it, and its helper running:
    // the helper is ended, then the update fails after the version line,
    // with the progress window shown behind the report.
    ScopedTempDir app, temp;
    const std::u16string code_path = app / u"TallyfoxLedger.exe";
    ASSERT_TRUE(write_file(code_path, "stand-in"));
    ASSERT_TRUE(make_dirs(app / u"sync"));
    const std::u16string helper_path = app / u"sync\\tfsync.exe";
    // The helper is recognised by its place and name, so a program that merely sleeps is copied to
    // the path listed for this build.
    ASSERT_TRUE(CopyFileW(as_wchar(wine_path(QV_SLEEPER_EXE)),
                          as_wchar(helper_path), FALSE));
    auto helper = ChildProcess::start(quote_argument(helper_path) + u" 120000 7");
    ASSERT_TRUE(helper);
    // The temporary folder is new and empty, so whatever log turns up in it was written by this
    // run.
    auto program = start_with_temp(quote_argument(code_path) + u" false", temp.path());
    ASSERT_TRUE(program);
    UiDriverOptions boxes = boxes_of(&*program);
    // As in the retry test, the window is read before anyone answers the report, while the program
    // is still held open by it.
    auto window = inspect_window(CAPTION, progress_window_of(*program));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(answer_to_end_session_query(CAPTION, progress_window_of(*program)), "wait")
        << "the report is not answered yet";
    auto answerer = BoxAnswerer::start({"ok"}, boxes);
    ASSERT_TRUE(answerer);
    BoxAnswers answers = answerer->finish();
    EXPECT_EQ(program->wait(30000), 1u);
    // 7 is the code the helper would give if it ran to its end. An empty result also differs from
    // 7, so the next check is needed to show that the process is really gone.
    EXPECT_NE(helper->wait(5000), std::optional<DWORD>(7u)) << "sync\\tfsync.exe was ended, not left to finish";
    EXPECT_FALSE(helper->running());

    std::vector<std::u16string> logs = logs_in(temp.path());
    // The single name is used below, and a second log would mean the run had split its records.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(utf16_to_utf8_lossy(logs[0]), std::regex("tallyfox-ledger-updater-[0-9]+\\.log")))
        << utf16_to_utf8_lossy(logs[0]);
    const std::u16string log_path = temp / logs[0];
    ASSERT_EQ(answers.boxes.size(), 1u);
    // A real run shows the full path of the log, where the demonstration shows only the name.
    EXPECT_EQ(answers.boxes[0].text, REPORT_START + utf16_to_utf8_lossy(log_path));

    // Read after the program has ended, so the log is complete. A file that cannot be read becomes
    // an empty text and fails the line count below.
    std::string raw = read_file(log_path).value_or("");
    std::vector<std::string> lines = lines_without_timestamps(raw);
    // Also protects the access to the first and last lines.
    ASSERT_GE(lines.size(), 7u) << raw;
    EXPECT_EQ(lines[0], "INFO Starting: " + utf16_to_utf8_lossy(code_path) + ", false");
    // Searched for anywhere in the log, as are the lines below, so that records added in between
    // do not break the test; only the first and last lines have a fixed place.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO TallyfoxLedger.exe is not running"), lines.end()) << raw;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("tfsync.exe") != std::string::npos; }))
        << raw;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO Tallyfox Ledger Updater v0.7.1"), lines.end()) << raw;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO Starting update, silent = false"), lines.end()) << raw;
    // Only the level is checked, since the wording of the final error is not the subject here.
    EXPECT_TRUE(lines.back().starts_with("ERRO ")) << raw;
    EXPECT_FALSE(names_the_default_product(raw)) << raw;
}

TEST(RenamedUpdater, SavePromptNamesTheApplicationsExecutableAndTheProduct) {
    // A copy of the application whose window stays after the close request:
    // after the waiting phase (about 30 s) and the close request comes the
    // prompt to save and close it.
    ScopedTempDir app, temp;
    const std::u16string code_path = app / u"TallyfoxLedger.exe";
    ASSERT_TRUE(CopyFileW(as_wchar(wine_path(QV_WINDOWED_EXE)),
                          as_wchar(code_path), FALSE));
    // Runs under the application's own path and name, so the updater finds it as the application
    // still open.
    auto application = ChildProcess::start(quote_argument(code_path) + u" ignores 120000 0");
    ASSERT_TRUE(application);
    auto program = start_with_temp(quote_argument(code_path) + u" false", temp.path());
    ASSERT_TRUE(program);
    UiDriverOptions boxes = boxes_of(&*program);
    // The default of the other tests would be too short: the prompt comes only after the waiting
    // phase of about 30 s, so the driver is given 90 s.
    boxes.timeout_ms = 90000;
    auto answerer = BoxAnswerer::start({"cancel"}, boxes);
    ASSERT_TRUE(answerer);
    // Longer than the driver's own 90 s, so if no prompt comes it is the driver that reports the
    // timeout.
    BoxAnswers answers = answerer->finish(120000);
    ASSERT_EQ(answers.boxes.size(), 1u);
    const std::string& text = answers.boxes[0].text;
    EXPECT_TRUE(text.starts_with("There was an error while waiting for TallyfoxLedger.exe to close:\n\n"
                                 "TallyfoxLedger.exe is still open and may be waiting for you to save your work."))
        << text;
    // Start and end are compared separately, which leaves the text between them free.
    EXPECT_TRUE(text.ends_with(PROMPT_END)) << text;
    EXPECT_FALSE(names_the_default_product(text)) << text;
    // Whatever Cancel does here, the run ends with its report, which names
    // the product too.
    auto report = BoxAnswerer::start({"ok"}, boxes);
    // The first driver was given a single button and is finished, so the report needs a driver of
    // its own.
    ASSERT_TRUE(report);
    BoxAnswers reported = report->finish();
    ASSERT_EQ(reported.boxes.size(), 1u);
    EXPECT_TRUE(reported.boxes[0].text.starts_with(REPORT_START)) << reported.boxes[0].text;
    // Asks only that the program ended within the time; the result counts as true for any exit
    // code, 0 included.
    EXPECT_TRUE(program->wait(30000));
}

} // namespace
