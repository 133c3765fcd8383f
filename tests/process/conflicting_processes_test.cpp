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
#include "captured_log.h"
#include "scripted_answers.h"

namespace {

const std::u16string APP = u"C:\\App\\Quorvane.exe";
const std::u16string ADB = u"C:\\App\\resources\\extbin\\adb.exe";
using List = std::vector<ProcessEntry>;

struct Fake {
    CapturedLog rec;
    // One listing per call; the last one repeats.
    std::vector<Result<List>> listings{List{}};
    std::size_t list_calls = 0;
    std::map<std::uint32_t, Error> terminate_failures;
    ScriptedAnswers script;  // each prompt takes the next answer
    std::deque<MessageBoxAnswer>& answers = script.answers;
    std::vector<std::string>& prompts = script.prompts;
    // Every process runs from APP unless listed here; an error when it cannot be read.
    std::map<std::uint32_t, Result<std::u16string>> executables;
    // Other spellings of APP: the same file by its identity.
    std::set<std::u16string> spellings_of_app;
    std::map<std::uint32_t, std::size_t> windows;  // main windows per process (none when absent)
    std::set<std::uint32_t> showing;                // processes that show a main window after the checks
    std::vector<std::uint32_t> terminated;

    const Log& log() const { return rec.log(); }
    void note(std::string text) const { log().log(Level::Debug, std::move(text)); }

    ProcessControl control() {
        return {
            .list =
                [this] {
                    note("list");
                    return listings[std::min(list_calls++, listings.size() - 1)];
                },
            .executable_path = [this](std::uint32_t pid) -> Result<std::u16string> {
                note("path " + std::to_string(pid));
                auto it = executables.find(pid);
                return it == executables.end() ? Result<std::u16string>(APP) : it->second;
            },
            .same_file =
                [this](const std::u16string& a, const std::u16string& b) {
                    note("same file? " + utf16_to_utf8_lossy(a));
                    auto is_app = [&](const std::u16string& p) { return p == APP || spellings_of_app.count(p) > 0; };
                    return is_app(a) && is_app(b);
                },
            .terminate = [this](std::uint32_t pid, const std::u16string&) -> Result<void> {
                note("terminate " + std::to_string(pid));
                if (auto it = terminate_failures.find(pid); it != terminate_failures.end()) return fail(it->second);
                terminated.push_back(pid);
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
                    return script.next(text);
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

// The records of the kill of copy `pid` at APP, with the fake's calls.
Lines killed(std::uint32_t pid, const std::string& name = "Quorvane.exe") {
    const std::string p = std::to_string(pid);
    return {"INFO Kill process if found: " + p + ", " + name, "DEBG path " + p,
            "INFO Found " + name + " running, pid " + p + ", attempting to kill...", "DEBG terminate " + p,
            "INFO Successfully killed " + name + ", pid " + p};
}

const std::string NOTHING_TOUCHED = "INFO Nothing was touched: Quorvane.exe keeps running, and its user's work with it";

const CloseRules ATTENDED{};

TEST(WaitAndKill, NothingRunningChecksOnceAndOpensNothing) {
    Fake f;
    f.listings = {List{{"explorer.exe", 10}, {"adb.exe", 11}}};
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control(), ATTENDED));
    EXPECT_EQ(f.rec.records(), (Lines{wait_check(1), "DEBG list", "INFO Quorvane.exe is not running", kill_check(1),
                                      "DEBG list"}));
}

TEST(WaitAndKill, CopyThatExitsWhileWaitedForIsNeverKilled) {
    Fake f;
    List running{{"explorer.exe", 10}, {"Quorvane.exe", 42}};
    f.listings = {running, running, List{{"explorer.exe", 10}}};
    f.windows[42] = 1;
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control(), ATTENDED));
    EXPECT_EQ(f.rec.records(),
              (Lines{wait_check(1), "DEBG list", "DEBG path 42", "DEBG close 42",
                     "INFO Asked Quorvane.exe to close: WM_CLOSE posted to 1 windows",
                     "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42",
                     wait_check(2), "DEBG list", "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42",
                     wait_check(3), "DEBG list", "INFO Quorvane.exe is not running", kill_check(1), "DEBG list"}));
}

TEST(WaitAndKill, CopyThatStaysIsWaitedForSixtyChecksThenHandedToTheKill) {
    Fake f;
    f.listings = {List{{"Quorvane.exe", 42}}};
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control(), ATTENDED));
    Lines expected{wait_check(1), "DEBG list", "DEBG path 42", "DEBG close 42",
                   "INFO Asked Quorvane.exe to close: WM_CLOSE posted to 0 windows",
                   "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42"};
    for (std::uint32_t n = 2; n <= 59; ++n)
        append(expected,
               {wait_check(n), "DEBG list", "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42"});
    append(expected, {wait_check(60), "DEBG list", "INFO Gave up waiting for Quorvane.exe to exit", kill_check(1),
                      "DEBG list"});
    append(expected, killed(42));
    EXPECT_EQ(f.rec.records(), expected);
}

// Only copies at the code path are asked (by the kill's rule: the path, or
// the same file by another spelling), and only once: at the first check that
// sees them. One record tells how many windows were asked; a copy whose path
// cannot be read is left to the kill phase.
TEST(WaitAndKill, CopiesAtTheCodePathAreAskedToCloseOnceAtTheFirstCheck) {
    Fake f;
    List running{{"Quorvane.exe", 1}, {"Quorvane.exe", 2}, {"other.exe", 3}, {"Quorvane.exe", 4},
                 {"Quorvane.exe", 5}, {"Quorvane.exe", 6}};
    f.listings = {running, running, List{}};
    f.executables.emplace(2, u"C:\\Other\\Quorvane.exe");
    f.executables.emplace(4, fail(Error::other("Failed to open process: denied\r\n")));
    f.executables.emplace(5, u"c:/App//Quorvane.exe");
    f.executables.emplace(6, u"Z:\\wine\\drive_c\\app\\QUORVANE.EXE");
    f.spellings_of_app = {u"Z:\\wine\\drive_c\\app\\QUORVANE.EXE"};
    f.windows = {{1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control(), ATTENDED));
    EXPECT_EQ(f.rec.records(),
              (Lines{wait_check(1), "DEBG list", "DEBG path 1", "DEBG close 1", "DEBG path 2",
                     "DEBG same file? C:\\Other\\Quorvane.exe", "DEBG path 4", "DEBG path 5", "DEBG close 5",
                     "DEBG path 6", "DEBG same file? Z:\\wine\\drive_c\\app\\QUORVANE.EXE", "DEBG close 6",
                     "INFO Asked Quorvane.exe to close: WM_CLOSE posted to 4 windows",
                     "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 1 2 4 5 6", wait_check(2),
                     "DEBG list", "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 1 2 4 5 6",
                     wait_check(3), "DEBG list", "INFO Quorvane.exe is not running", kill_check(1), "DEBG list"}));
}

const std::string SAVE_PROMPT =
    "There was an error while waiting for Quorvane.exe to close:\n\n"
    "Quorvane.exe is still open and may be waiting for you to save your work. Close it, then choose Retry; Cancel "
    "stops the update and leaves it running.\n\n"
    "Please verify there are no Quorvane processes still executing.";

// The records of a round of 60 checks while the copies `pids` stay (the
// first of them has one window); the first round opens with the close
// request.
Lines round_with_staying(bool first_round, const std::vector<std::uint32_t>& pids = {42}) {
    std::string waits = "DEBG wait 500 for";
    for (std::uint32_t pid : pids) {
        waits += ' ';  // (a string literal plus the number makes GCC 12 warn wrongly)
        waits += std::to_string(pid);
    }
    Lines out;
    for (std::uint32_t n = 1; n <= 60; ++n) {
        append(out, {wait_check(n), "DEBG list"});
        if (first_round && n == 1) {
            for (std::uint32_t pid : pids)
                append(out, {"DEBG path " + std::to_string(pid), "DEBG close " + std::to_string(pid)});
            out.push_back("INFO Asked Quorvane.exe to close: WM_CLOSE posted to 1 windows");
        }
        if (n < 60) append(out, {"INFO Quorvane.exe is running, wait a bit", waits});
    }
    out.push_back("INFO Gave up waiting for Quorvane.exe to exit");
    return out;
}

// An application that was asked to close and still shows its window after
// the checks is most likely asking its user to save: Cancel stops the update
// there, before anything is touched: no copy is ended, not even one without
// a window, and the error is the prompt's.
TEST(WaitAndKill, CancelAtTheSavePromptStopsTheUpdateAndEndsNoCopy) {
    Fake f;
    f.listings = {List{{"Quorvane.exe", 42}, {"Quorvane.exe", 43}}};
    f.windows[42] = 1;
    f.showing = {42};
    f.answers = {MessageBoxAnswer::Cancel};
    auto r = wait_and_kill_processes(f.log(), APP, f.hooks(), f.control(), ATTENDED);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), close_wait_error("Quorvane.exe"));
    EXPECT_EQ(r.error().kind(), ErrorKind::Other) << "a failed update, exit code 1";
    Lines expected = round_with_staying(true, {42, 43});
    append(expected, {"DEBG window? 42", "DEBG prompt", NOTHING_TOUCHED});
    EXPECT_EQ(f.rec.records(), expected);
    EXPECT_EQ(f.prompts, Lines{SAVE_PROMPT});
    EXPECT_TRUE(f.terminated.empty());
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
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control(), ATTENDED));
    Lines expected = round_with_staying(true);
    append(expected, {"DEBG window? 42", "DEBG prompt"});
    append(expected, round_with_staying(false));
    append(expected, {"DEBG window? 42", "DEBG prompt"});
    append(expected, {wait_check(1), "DEBG list", "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42",
                      wait_check(2), "DEBG list", "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 42",
                      wait_check(3), "DEBG list", "INFO Quorvane.exe is not running", kill_check(1), "DEBG list"});
    EXPECT_EQ(f.rec.records(), expected);
    EXPECT_EQ(f.prompts, (Lines{SAVE_PROMPT, SAVE_PROMPT}));
}

// Only a copy that got the close request and still runs with a window up
// after the checks brings the prompt (Cancel here, which stops the update);
// every other copy goes straight to the kill phase, as it always did.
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
        f.answers = {MessageBoxAnswer::Cancel};
        auto r = wait_and_kill_processes(f.log(), APP, f.hooks(), f.control(), ATTENDED);
        if (c.prompted) {
            EXPECT_EQ(r, Result<void>(fail(close_wait_error("Quorvane.exe")))) << c.what;
        }
        Lines records = f.rec.records();
        // (A copy whose path cannot be read fails the kill phase's attempts
        // and brings that phase's prompt.)
        EXPECT_EQ(std::count(f.prompts.begin(), f.prompts.end(), SAVE_PROMPT), c.prompted ? 1 : 0) << c.what;
        EXPECT_EQ(std::count(records.begin(), records.end(), wait_check(60)), 1) << c.what;
        EXPECT_EQ(std::count(records.begin(), records.end(), kill_check(1)), c.prompted ? 0 : 1) << c.what;
    }
}

// What becomes of the copies that stay after the close request and the wait,
// by who can be asked and by --force-close. Copy 42 runs from the code path;
// "window" means it got the close request and keeps its window up. Where no
// interactive desktop exists no window is seen at all (none is asked).
TEST(WaitAndKill, CopiesThatStayAreEndedAskedAboutOrLeftRunningByTheRules) {
    enum Outcome { Ended, InUse };
    struct Case {
        const char* what;
        CloseRules rules;
        bool window;        // the copy at the code path keeps a window up
        bool elsewhere;     // and it is not at the code path but in another folder
        Outcome outcome;
        std::string error;  // of InUse
    };
    const std::string unattended = "Quorvane.exe is running and no one could be asked to close it (unattended run)";
    const std::string no_desktop =
        "Quorvane.exe is running and no one could be asked to close it (no interactive desktop)";
    const Case cases[] = {
        {"attended, no window: ended after the wait", {}, false, false, Ended, ""},
        {"unattended, window stays: not ended, the update stops", {Attendance::Unattended}, true, false, InUse,
         unattended},
        {"unattended, no window: ended as designed", {Attendance::Unattended}, false, false, Ended, ""},
        {"no desktop: not ended, the update stops", {Attendance::NoDesktop}, false, false, InUse, no_desktop},
        {"no desktop, only a copy elsewhere: left running, the update goes on", {Attendance::NoDesktop}, false, true,
         Ended, ""},
        {"force close, attended, window stays: ended without a prompt", {Attendance::Attended, true}, true, false,
         Ended, ""},
        {"force close, unattended, window stays: ended", {Attendance::Unattended, true}, true, false, Ended, ""},
        {"force close, no desktop: ended", {Attendance::NoDesktop, true}, false, false, Ended, ""},
    };
    for (const Case& c : cases) {
        Fake f;
        f.listings = {List{{"Quorvane.exe", 42}}};
        if (c.elsewhere) f.executables.emplace(42, u"C:\\Other\\Quorvane.exe");
        if (c.window) {
            f.windows[42] = 1;
            f.showing = {42};
        }
        auto r = wait_and_kill_processes(f.log(), APP, f.hooks(), f.control(), c.rules);
        Lines records = f.rec.records();
        EXPECT_TRUE(f.prompts.empty()) << c.what;
        EXPECT_EQ(std::count(records.begin(), records.end(), wait_check(60)), 1) << c.what;
        if (c.outcome == Ended) {
            EXPECT_TRUE(r) << c.what;
            EXPECT_EQ(f.terminated, c.elsewhere ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{42})
                << c.what;
            EXPECT_EQ(std::count(records.begin(), records.end(), kill_check(1)), 1) << c.what;
        } else {
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error(), Error::in_use(c.error)) << c.what;
            EXPECT_TRUE(f.terminated.empty()) << c.what;
            EXPECT_EQ(records.back(), NOTHING_TOUCHED) << c.what;
            EXPECT_EQ(std::count(records.begin(), records.end(), kill_check(1)), 0) << c.what;
        }
    }
}

// The waiting phase finds a copy by its name in any letter case (the system
// starts "quorvane.exe" as the file Quorvane.exe); a name that differs
// otherwise is another program.
TEST(WaitAndKill, NamesMatchInAnyLetterCase) {
    Fake f;
    f.listings = {List{{"quorvane.exe", 5}, {"QUORVANE.EXE", 6}, {"Quorvane.exe ", 7}, {"Quorvane", 8}}, List{}};
    EXPECT_TRUE(wait_and_kill_processes(f.log(), APP, f.hooks(), f.control(), ATTENDED));
    EXPECT_EQ(f.rec.records(),
              (Lines{wait_check(1), "DEBG list", "DEBG path 5", "DEBG close 5", "DEBG path 6", "DEBG close 6",
                     "INFO Asked Quorvane.exe to close: WM_CLOSE posted to 0 windows",
                     "INFO Quorvane.exe is running, wait a bit", "DEBG wait 500 for 5 6", wait_check(2), "DEBG list",
                     "INFO Quorvane.exe is not running", kill_check(1), "DEBG list"}));
}

TEST(ProcessName, IsComparedAsTheSystemComparesFileNames) {
    struct Case {
        const char* listed;
        const char* name;
        bool same;
    } cases[] = {
        {"Quorvane.exe", "Quorvane.exe", true},
        {"quorvane.EXE", "Quorvane.exe", true},
        {"\xc3\x89t\xc3\xa9.exe", "\xc3\xa9T\xc3\x89.exe", true},     // Été, éTÉ
        {"\xce\x94\xd0\xb4.exe", "\xce\xb4\xd0\x94.exe", true},        // Greek and Cyrillic delta, de
        {"Quorvane.exe ", "Quorvane.exe", false},
        {"Quorvane", "Quorvane.exe", false},
        {"Quorvane.exf", "Quorvane.exe", false},
        {"Quorvane-2.exe", "Quorvane.exe", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_process_name(c.listed, c.name), c.same) << c.listed;
}

TEST(WaitAndKill, ListingFailureWhileWaitingEndsAtOnceWithoutPrompt) {
    Fake f;
    f.listings = {fail(Error::other("Could not create process snapshot"))};
    auto r = wait_and_kill_processes(f.log(), APP, f.hooks(), f.control(), ATTENDED);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Could not create process snapshot"));
    EXPECT_EQ(f.rec.records(), (Lines{wait_check(1), "DEBG list"}));
    EXPECT_TRUE(f.prompts.empty());
}

// A copy's path is read with the least access that gives it, and only a
// copy judged to be the target is opened to be ended. Another user's copy
// (or an elevated one) gives its path but refuses the right to end it.
TEST(KillProcessIfFound, OnlyACopyJudgedToBeTheTargetIsOpenedToBeEnded) {
    const Error denied = Error::other("Failed to open process: Access denied.\r\n");
    struct Case {
        const char* what;
        Result<std::u16string> executable;
        bool refuses_termination;
        Result<void> result;
        bool judged_target;  // opened to be ended
    };
    const Case cases[] = {
        {"another user's copy elsewhere: left alone", u"C:\\Other\\Quorvane.exe", true, {}, false},
        {"another user's copy at the target: refused", APP, true, fail(denied), true},
        {"the target by another spelling of the same file", u"Z:\\wine\\drive_c\\app\\quorvane.exe", false, {}, true},
        {"the target, folder in another letter case", u"C:\\app\\Quorvane.exe", false, {}, true},
        {"path unreadable", fail(Error::other("Failed to get process file name: gone\r\n")), false,
         fail(Error::other("Failed to get process file name: gone\r\n")), false},
        {"path not valid UTF-16", std::u16string(u"C:\\App\\Qu\xD800.exe"), false,
         fail(Error::other("Could not convert from utf16")), false},
    };
    for (const Case& c : cases) {
        Fake f;
        f.executables.emplace(9, c.executable);
        f.spellings_of_app = {u"Z:\\wine\\drive_c\\app\\quorvane.exe", u"C:\\app\\Quorvane.exe"};
        if (c.refuses_termination) f.terminate_failures.emplace(9, denied);
        EXPECT_EQ(kill_process_if_found(f.log(), {"Quorvane.exe", 9}, APP, f.control()), c.result) << c.what;
        Lines records = f.rec.records();
        EXPECT_EQ(std::count(records.begin(), records.end(), "DEBG terminate 9"), c.judged_target ? 1 : 0) << c.what;
        EXPECT_EQ(f.terminated.size(), c.judged_target && !c.refuses_termination ? 1u : 0u) << c.what;
        EXPECT_EQ(records.front(), "INFO Kill process if found: 9, Quorvane.exe") << c.what;
    }
}

TEST(KillConflicting, AdbToolIsEndedWithoutWaiting) {
    Fake f;
    f.listings = {List{{"Quorvane.exe", 3}, {"adb.exe", 9}}};
    f.executables.emplace(9, ADB);
    EXPECT_TRUE(kill_conflicting_processes(f.log(), ADB, f.hooks(), f.control()));
    Lines expected{kill_check(1), "DEBG list"};
    append(expected, killed(9, "adb.exe"));
    EXPECT_EQ(f.rec.records(), expected);
}

// A helper that shows no window (adb) is ended at once; one that shows a
// window gets the application's close request and wait.
TEST(EndHelper, AWindowlessHelperIsEndedAtOnceOneWithAWindowIsAskedAndWaitedFor) {
    const std::u16string SYNC = u"C:\\App\\tools-bin\\bn-sync.exe";
    {
        Fake f;
        f.listings = {List{{"adb.exe", 9}}};
        f.executables.emplace(9, ADB);
        EXPECT_TRUE(end_helper_processes(f.log(), ADB, f.hooks(), f.control(), ATTENDED));
        Lines expected{"DEBG list", "DEBG path 9", "DEBG window? 9", kill_check(1), "DEBG list"};
        append(expected, killed(9, "adb.exe"));
        EXPECT_EQ(f.rec.records(), expected);
    }
    {
        Fake f;  // closes on the request
        List running{{"bn-sync.exe", 8}};
        f.listings = {running, running, List{}};
        f.executables.emplace(8, SYNC);
        f.windows[8] = 1;
        f.showing = {8};
        EXPECT_TRUE(end_helper_processes(f.log(), SYNC, f.hooks(), f.control(), ATTENDED));
        EXPECT_EQ(f.rec.records(),
                  (Lines{"DEBG list", "DEBG path 8", "DEBG window? 8",
                         "INFO Checking for running bn-sync.exe processes... (attempt 1)", "DEBG list", "DEBG path 8",
                         "DEBG close 8", "INFO Asked bn-sync.exe to close: WM_CLOSE posted to 1 windows",
                         "INFO bn-sync.exe is running, wait a bit", "DEBG wait 500 for 8",
                         "INFO Checking for running bn-sync.exe processes... (attempt 2)", "DEBG list",
                         "INFO bn-sync.exe is not running", kill_check(1), "DEBG list"}));
    }
    {
        Fake f;  // keeps its window where no one can be asked
        f.listings = {List{{"bn-sync.exe", 8}}};
        f.executables.emplace(8, SYNC);
        f.windows[8] = 1;
        f.showing = {8};
        auto r = end_helper_processes(f.log(), SYNC, f.hooks(), f.control(), {Attendance::Unattended});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
                  Error::in_use("bn-sync.exe is running and no one could be asked to close it (unattended run)"));
        EXPECT_TRUE(f.terminated.empty());
    }
}

TEST(KillConflicting, CopyThatCannotBeEndedIsTriedElevenTimesPerSeriesThenAsked) {
    Fake f;
    f.listings = {List{{"Quorvane.exe", 42}}};
    f.terminate_failures.emplace(42, Error::other("Failed to kill process"));
    f.answers = {MessageBoxAnswer::Retry, MessageBoxAnswer::Cancel};
    auto r = kill_conflicting_processes(f.log(), APP, f.hooks(), f.control());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to kill process"));

    Lines expected;
    for (int series = 0; series < 2; ++series) {
        for (std::uint32_t n = 1; n <= 11; ++n) {
            append(expected, {kill_check(n), "DEBG list", "INFO Kill process if found: 42, Quorvane.exe",
                              "DEBG path 42", "INFO Found Quorvane.exe running, pid 42, attempting to kill...",
                              "DEBG terminate 42", "WARN Kill error Failed to kill process"});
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
    f.executables.emplace(1, fail(Error::other("Failed to open process: A\r\n")));
    f.terminate_failures.emplace(4, Error::other("Failed to kill process"));
    f.answers = {MessageBoxAnswer::Cancel};
    auto r = kill_conflicting_processes(f.log(), APP, f.hooks(), f.control());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to open process: A\r\n"));
    auto records = f.rec.records();
    Lines first{kill_check(1), "DEBG list", "INFO Kill process if found: 1, Quorvane.exe", "DEBG path 1"};
    append(first, killed(3));
    append(first, {"INFO Kill process if found: 4, Quorvane.exe", "DEBG path 4",
                   "INFO Found Quorvane.exe running, pid 4, attempting to kill...", "DEBG terminate 4",
                   "WARN Kill error Failed to open process: A\r\n", "WARN Kill error Failed to kill process",
                   "DEBG pause 50"});
    ASSERT_GE(records.size(), first.size());
    EXPECT_EQ(Lines(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const std::string& s) { return s.starts_with("WARN"); }),
              22);
    ASSERT_EQ(f.prompts.size(), 1u);
    EXPECT_EQ(f.prompts[0],
              format_retry_prompt(KILL_PROCESSES_STEP.action, Error::other("Failed to open process: A\r\n")));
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
        auto waited = wait_and_kill_processes(f.log(), c.path, f.hooks(), f.control(), ATTENDED);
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
