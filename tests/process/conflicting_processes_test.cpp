// The waiting and kill policy against a scripted process list. The fakes
// write their calls into the same log as the policy, so one sequence shows
// records, listings, kills, pauses and prompts in the order they happened.
#include "process/conflicting_processes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "base/text.h"
#include "recording_log.h"

namespace {

const std::u16string APP = u"C:\\App\\Quorvane.exe";
const std::u16string ADB = u"C:\\App\\resources\\extbin\\adb.exe";
using List = std::vector<ProcessEntry>;

struct Fake {
    RecordingLog rec;
    // One listing per call; the last one repeats.
    std::vector<Result<List>> listings{List{}};
    std::size_t list_calls = 0;
    std::map<std::uint32_t, Error> kill_failures;
    std::deque<MessageBoxAnswer> answers;  // Cancel once they run out
    std::vector<std::string> prompts;
    // Every process runs from APP unless listed here; an error when it cannot be read.
    std::map<std::uint32_t, Result<std::u16string>> executables;
    std::map<std::uint32_t, std::size_t> windows;  // main windows per process (none when absent)
    std::set<std::uint32_t> showing;                // processes that show a main window after the checks

    const Log& log() const { return rec.log(); }
    void note(std::string text) const { log().log(Level::Debug, std::move(text)); }

    ProcessControl control() {
        return {
            .list =
                [this] {
                    note("list");
                    return listings[std::min(list_calls++, listings.size() - 1)];
                },
            .kill_if_found = [this](const Log&, const ProcessEntry& e, const std::u16string& path) -> Result<void> {
                note("kill " + std::to_string(e.pid) + " " + utf16_to_utf8_lossy(path));
                if (auto it = kill_failures.find(e.pid); it != kill_failures.end()) return fail(it->second);
                return {};
            },
            .wait_for_exit =
                [this](const std::vector<std::uint32_t>& pids, std::uint32_t ms) {
                    std::string text = "wait " + std::to_string(ms) + " for";
                    for (std::uint32_t pid : pids) {
                        text += ' ';
                        text += std::to_string(pid);
                    }
                    note(text);
                },
            .executable_path = [this](std::uint32_t pid) -> Result<std::u16string> {
                note("path " + std::to_string(pid));
                auto it = executables.find(pid);
                return it == executables.end() ? Result<std::u16string>(APP) : it->second;
            },
            .post_close =
                [this](std::uint32_t pid) {
                    note("close " + std::to_string(pid));
                    auto it = windows.find(pid);
                    return it == windows.end() ? std::size_t{0} : it->second;
                },
            .has_main_window =
                [this](std::uint32_t pid) {
                    note("window? " + std::to_string(pid));
                    return showing.count(pid) > 0;
                },
        };
    }
    RetryHooks hooks() {
        return {
            .pause = [this](std::uint32_t ms) { note("pause " + std::to_string(ms)); },
            .prompt =
                [this](const std::string& text) {
                    note("prompt");
                    prompts.push_back(text);
                    if (answers.empty()) return MessageBoxAnswer::Cancel;
                    MessageBoxAnswer a = answers.front();
                    answers.pop_front();
                    return a;
                },
        };
    }
};

using Lines = std::vector<std::string>;

std::string wait_check(std::uint32_t n) {
    return "INFO Checking for running Quorvane.exe processes... (attempt " + std::to_string(n) + ")";
}
std::string kill_check(std::uint32_t n) {
    return "INFO Checking for possible conflicting running processes... (attempt " + std::to_string(n) + ")";
}

void append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

TEST(WaitAndKill, NothingRunningChecksOnceAndOpensNothing) {
    Fake f;
    f.listings = {List{{"explorer.exe", 10}, {"adb.exe", 11}}};
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control()));
    EXPECT_EQ(f.rec.records(), (Lines{wait_check(1), "DEBG list", "INFO Quorvane.exe is not running", kill_check(1),
                                      "DEBG list"}));
}

TEST(WaitAndKill, CopyThatExitsWhileWaitedForIsNeverKilled) {
    Fake f;
    List running{{"explorer.exe", 10}, {"Quorvane.exe", 42}};
    f.listings = {running, running, List{{"explorer.exe", 10}}};
    f.windows[42] = 1;
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control()));
    EXPECT_EQ(f.rec.records(),
              (Lines{wait_check(1), "DEBG list", "DEBG path 42", "DEBG close 42",
                     "INFO Asked Quorvane.exe to close: WM_CLOSE posted to 1 windows",
                     "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42",
                     wait_check(2), "DEBG list", "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42",
                     wait_check(3), "DEBG list", "INFO Quorvane.exe is not running", kill_check(1), "DEBG list"}));
}

TEST(WaitAndKill, CopyThatStaysIsWaitedForSixtyChecksThenHandedToTheKill) {
    // Whether it is the target (killed) or lives elsewhere (left alone) is
    // kill_process_if_found's business; either way the phase succeeds.
    Fake f;
    f.listings = {List{{"Quorvane.exe", 42}}};
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control()));
    Lines expected{wait_check(1), "DEBG list", "DEBG path 42", "DEBG close 42",
                   "INFO Asked Quorvane.exe to close: WM_CLOSE posted to 0 windows",
                   "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42"};
    for (std::uint32_t n = 2; n <= 59; ++n)
        append(expected,
               {wait_check(n), "DEBG list", "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42"});
    append(expected, {wait_check(60), "DEBG list", "INFO Gave up waiting for Quorvane.exe to exit", kill_check(1),
                      "DEBG list", "DEBG kill 42 C:\\App\\Quorvane.exe"});
    EXPECT_EQ(f.rec.records(), expected);
}

// Only copies at the code path are asked, by the kill's path rule, and only
// once: at the first check that sees them. One record tells how many windows
// were asked; a copy whose path cannot be read is left to the kill phase.
TEST(WaitAndKill, CopiesAtTheCodePathAreAskedToCloseOnceAtTheFirstCheck) {
    Fake f;
    List running{{"Quorvane.exe", 1}, {"Quorvane.exe", 2}, {"other.exe", 3}, {"Quorvane.exe", 4},
                 {"Quorvane.exe", 5}};
    f.listings = {running, running, List{}};
    f.executables.emplace(2, u"C:\\Other\\Quorvane.exe");
    f.executables.emplace(4, fail(Error::other("Failed to open process: denied\r\n")));
    f.executables.emplace(5, u"c:/App//Quorvane.exe");
    f.windows = {{1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control()));
    EXPECT_EQ(f.rec.records(),
              (Lines{wait_check(1), "DEBG list", "DEBG path 1", "DEBG close 1", "DEBG path 2", "DEBG path 4",
                     "DEBG path 5", "DEBG close 5", "INFO Asked Quorvane.exe to close: WM_CLOSE posted to 3 windows",
                     "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 1 2 4 5", wait_check(2),
                     "DEBG list", "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 1 2 4 5",
                     wait_check(3), "DEBG list",
                     "INFO Quorvane.exe is not running", kill_check(1), "DEBG list"}));
}

const std::string SAVE_PROMPT =
    "There was an error while waiting for Quorvane.exe to close:\n\n"
    "Quorvane.exe is still open and may be waiting for you to save your work. Close it, then choose Retry; Cancel "
    "ends it.\n\n"
    "Please verify there are no Quorvane processes still executing.";

// The records of a round of 60 checks while copy 42 stays; the first round
// opens with the close request to its one window.
Lines round_with_42_staying(bool first_round) {
    Lines out;
    for (std::uint32_t n = 1; n <= 60; ++n) {
        append(out, {wait_check(n), "DEBG list"});
        if (first_round && n == 1)
            append(out, {"DEBG path 42", "DEBG close 42",
                         "INFO Asked Quorvane.exe to close: WM_CLOSE posted to 1 windows"});
        if (n < 60) append(out, {"INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42"});
    }
    out.push_back("INFO Gave up waiting for Quorvane.exe to exit");
    return out;
}

// An application that was asked to close and still shows its window after
// the checks is most likely asking its user to save: it is not ended before
// the user says so. Cancel ends it, as a copy that stays always was.
TEST(WaitAndKill, AskedCopyThatKeepsItsWindowIsEndedOnlyWhenTheUserCancels) {
    Fake f;
    f.listings = {List{{"Quorvane.exe", 42}}};
    f.windows[42] = 1;
    f.showing = {42};
    f.answers = {MessageBoxAnswer::Cancel};
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control()));
    Lines expected = round_with_42_staying(true);
    append(expected,
           {"DEBG window? 42", "DEBG prompt", kill_check(1), "DEBG list", "DEBG kill 42 C:\\App\\Quorvane.exe"});
    EXPECT_EQ(f.rec.records(), expected);
    EXPECT_EQ(f.prompts, Lines{SAVE_PROMPT});
}

// Retry gives another round of up to 60 checks, counted from 1, without a
// second close request; each round that ends with the window up asks again.
// A copy that closes during a round is never ended.
TEST(WaitAndKill, RetryAtTheSavePromptWaitsAnotherRoundOfChecks) {
    Fake f;
    List running{{"Quorvane.exe", 42}};
    f.listings.assign(120 + 2, running);  // two whole rounds, then two checks of the third
    f.listings.push_back(List{});
    f.windows[42] = 1;
    f.showing = {42};
    f.answers = {MessageBoxAnswer::Retry, MessageBoxAnswer::Retry};
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control()));
    Lines expected = round_with_42_staying(true);
    append(expected, {"DEBG window? 42", "DEBG prompt"});
    append(expected, round_with_42_staying(false));
    append(expected, {"DEBG window? 42", "DEBG prompt"});
    append(expected, {wait_check(1), "DEBG list", "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42",
                      wait_check(2), "DEBG list", "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42",
                      wait_check(3), "DEBG list", "INFO Quorvane.exe is not running", kill_check(1), "DEBG list"});
    EXPECT_EQ(f.rec.records(), expected);
    EXPECT_EQ(f.prompts, (Lines{SAVE_PROMPT, SAVE_PROMPT}));
}

// Only a copy that got the close request and still runs with a window up
// after the checks brings the prompt; every other copy goes straight to the
// kill phase, as it always did.
TEST(WaitAndKill, OnlyAnAskedCopyStillShowingAWindowBringsTheSavePrompt) {
    struct Case {
        const char* what;
        std::vector<Result<List>> listings;
        std::map<std::uint32_t, Result<std::u16string>> executables;
        std::map<std::uint32_t, std::size_t> windows;
        std::set<std::uint32_t> showing;
        bool prompted;
    };
    const List one{{"Quorvane.exe", 42}};
    const List two{{"Quorvane.exe", 42}, {"Quorvane.exe", 43}};
    const Case cases[] = {
        {"asked, window still up", {one}, {}, {{42, 1}}, {42}, true},
        {"one of two asked copies keeps its window", {two}, {}, {{42, 1}, {43, 1}}, {43}, true},
        {"asked, window gone, still running", {one}, {}, {{42, 1}}, {}, false},
        {"no window when asked, one shown later", {one}, {}, {}, {42}, false},
        {"another folder, with a window", {one}, {{42, u"C:\\Other\\Quorvane.exe"}}, {{42, 1}}, {42}, false},
        {"executable unreadable, with a window",
         {one}, {{42, fail(Error::other("Failed to open process: denied\r\n"))}}, {{42, 1}}, {42}, false},
        {"the asked copy exited, one elsewhere stays",
         {two, List{{"Quorvane.exe", 43}}}, {{43, u"C:\\Other\\Quorvane.exe"}}, {{42, 1}, {43, 1}}, {42, 43}, false},
    };
    for (const Case& c : cases) {
        Fake f;
        f.listings = c.listings;
        f.executables = c.executables;
        f.windows = c.windows;
        f.showing = c.showing;
        EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control())) << c.what;
        Lines records = f.rec.records();
        EXPECT_EQ(f.prompts, c.prompted ? Lines{SAVE_PROMPT} : Lines{}) << c.what;
        EXPECT_EQ(std::count(records.begin(), records.end(), wait_check(60)), 1) << c.what;
        EXPECT_EQ(std::count(records.begin(), records.end(), kill_check(1)), 1) << c.what;
    }
}

TEST(WaitAndKill, NamesMatchOnlyWithTheirExactLetterCase) {
    Fake f;
    f.listings = {List{{"quorvane.exe", 5}, {"QUORVANE.EXE", 6}, {"Quorvane.exe ", 7}, {"Quorvane", 8}}};
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control()));
    EXPECT_EQ(f.rec.records(), (Lines{wait_check(1), "DEBG list", "INFO Quorvane.exe is not running", kill_check(1),
                                      "DEBG list"}));
}

TEST(WaitAndKill, ListingFailureWhileWaitingEndsAtOnceWithoutPrompt) {
    Fake f;
    f.listings = {fail(Error::other("Could not create process snapshot"))};
    auto r = wait_and_kill_processes(f.log(), APP, f.hooks(), f.control());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Could not create process snapshot"));
    EXPECT_EQ(f.rec.records(), (Lines{wait_check(1), "DEBG list"}));
    EXPECT_TRUE(f.prompts.empty());
}

TEST(KillConflicting, AdbToolIsEndedWithoutWaiting) {
    Fake f;
    f.listings = {List{{"Quorvane.exe", 3}, {"adb.exe", 9}}};
    EXPECT_TRUE(kill_conflicting_processes(f.log(), ADB, f.hooks(), f.control()));
    EXPECT_EQ(f.rec.records(), (Lines{kill_check(1), "DEBG list", "DEBG kill 9 C:\\App\\resources\\extbin\\adb.exe"}));
}

TEST(KillConflicting, CopyThatCannotBeEndedIsTriedElevenTimesPerSeriesThenAsked) {
    Fake f;
    f.listings = {List{{"Quorvane.exe", 42}}};
    f.kill_failures.emplace(42, Error::other("Failed to kill process"));
    f.answers = {MessageBoxAnswer::Retry, MessageBoxAnswer::Cancel};
    auto r = kill_conflicting_processes(f.log(), APP, f.hooks(), f.control());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to kill process"));

    Lines expected;
    for (int series = 0; series < 2; ++series) {
        for (std::uint32_t n = 1; n <= 11; ++n) {
            append(expected, {kill_check(n), "DEBG list", "DEBG kill 42 C:\\App\\Quorvane.exe",
                              "WARN Kill error Failed to kill process"});
            expected.push_back(n < 11 ? "DEBG pause " + std::to_string(50 * n * n) : "DEBG prompt");
        }
    }
    EXPECT_EQ(f.rec.records(), expected);
    const std::string prompt =
        "There was an error while attempting to kill any running Quorvane.exe processes:\n\nFailed to kill process\n\n"
        "Please verify there are no Quorvane processes still executing.";
    EXPECT_EQ(f.prompts, (Lines{prompt, prompt}));
}

TEST(KillConflicting, EveryFailingCopyIsTriedAndWarnedAndTheFirstErrorIsAsked) {
    Fake f;
    f.listings = {List{{"Quorvane.exe", 1}, {"other.exe", 2}, {"Quorvane.exe", 3}, {"Quorvane.exe", 4}}};
    f.kill_failures.emplace(1, Error::other("Failed to open process: A\r\n"));
    f.kill_failures.emplace(4, Error::other("Failed to kill process"));
    auto r = kill_conflicting_processes(f.log(), APP, f.hooks(), f.control());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to open process: A\r\n"));
    auto records = f.rec.records();
    ASSERT_GE(records.size(), 8u);
    EXPECT_EQ(Lines(records.begin(), records.begin() + 8),
              (Lines{kill_check(1), "DEBG list", "DEBG kill 1 C:\\App\\Quorvane.exe",
                     "DEBG kill 3 C:\\App\\Quorvane.exe", "DEBG kill 4 C:\\App\\Quorvane.exe",
                     "WARN Kill error Failed to open process: A\r\n", "WARN Kill error Failed to kill process",
                     "DEBG pause 50"}));
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const std::string& s) { return s.starts_with("WARN"); }),
              22);
    ASSERT_EQ(f.prompts.size(), 1u);
    EXPECT_EQ(f.prompts[0], format_retry_prompt(KILL_PROCESSES_STEP.action, Error::other("Failed to open process: A\r\n")));
}

TEST(KillConflicting, ListingFailureIsAFailedAttemptWithoutWarning) {
    Fake f;
    f.listings = {fail(Error::other("Could not get first process data")), List{}};
    EXPECT_TRUE(kill_conflicting_processes(f.log(), APP, f.hooks(), f.control()));
    EXPECT_EQ(f.rec.records(), (Lines{kill_check(1), "DEBG list", "DEBG pause 50", kill_check(2), "DEBG list"}));
}

TEST(ProcessName, PathsWithoutAnOrdinaryLastNameFailBeforeAnythingIsListed) {
    struct Case {
        std::u16string path;
        const char* error;
    } cases[] = {
        {u"C:\\", "Could not get process file name"},
        {u"C:", "Could not get process file name"},
        {u"C:\\App\\..", "Could not get process file name"},
        {u"", "Could not get process file name"},
        {u"C:\\App\\Qu\xD800rvane.exe", "Could not get convert file name to str"},
    };
    for (const auto& c : cases) {
        Fake f;
        auto waited = wait_and_kill_processes(f.log(), c.path, f.hooks(), f.control());
        auto killed = kill_conflicting_processes(f.log(), c.path, f.hooks(), f.control());
        ASSERT_FALSE(waited);
        ASSERT_FALSE(killed);
        EXPECT_EQ(waited.error(), Error::other(c.error));
        EXPECT_EQ(killed.error(), Error::other(c.error));
        EXPECT_EQ(f.rec.records(), Lines{});
    }
}

TEST(ProcessName, IsTheLastOrdinaryNameOfThePath) {
    EXPECT_EQ(process_name_of(u"C:/App//Quorvane.exe/./"), "Quorvane.exe");
    EXPECT_EQ(process_name_of(u"\\\\srv\\share\\App\\Quorvane.exe"), "Quorvane.exe");
    EXPECT_EQ(process_name_of(u"C:\\App\\\u00e9t\u00e9.exe"), "\xc3\xa9t\xc3\xa9.exe");
    // As the system reads the name, and so as the process list shows it.
    EXPECT_EQ(process_name_of(u"C:\\App\\Quorvane.exe. "), "Quorvane.exe");
    EXPECT_EQ(process_name_of(u"C:\\App\\Quorvane.exe.\\"), "Quorvane.exe");
}

} // namespace
