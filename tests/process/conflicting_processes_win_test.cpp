// The waiting and kill policy against real processes under Wine, with the
// system's own listing, kill and pauses.
#include "process/conflicting_processes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "captured_log.h"
#include "process_test_support.h"
#include "scripted_answers.h"

namespace {

using Lines = std::vector<std::string>;

struct RecordedHooks {
    std::vector<std::uint32_t> pauses;
    ScriptedAnswers script;
    Lines& prompts = script.prompts;
    RetryHooks hooks() {
        return {
            // Slept for real: a process of another test that is just starting
            // can fail one attempt, and the next one must find it settled.
            .pause =
                [this](std::uint32_t ms) {
                    pauses.push_back(ms);
                    Sleep(ms);
                },
            .prompt = [this](const std::string& text) { return script.next(text); },
        };
    }
};

class ConflictingProcesses : public ::testing::Test {
protected:
    std::string wait_check(std::uint32_t n) const {
        return "INFO Checking for running " + name_ + " processes... (attempt " + std::to_string(n) + ")";
    }
    static std::string kill_check(std::uint32_t n) {
        return "INFO Checking for possible conflicting running processes... (attempt " + std::to_string(n) + ")";
    }
    std::string asked(std::size_t windows) const {
        return "INFO Asked " + name_ + " to close: WM_CLOSE posted to " + std::to_string(windows) + " windows";
    }
    // The waiting phase's records while a copy stays for all 60 checks.
    Lines full_waiting_phase(std::size_t windows_asked) const {
        Lines out;
        for (std::uint32_t n = 1; n < 60; ++n) {
            out.push_back(wait_check(n));
            if (n == 1) out.push_back(asked(windows_asked));
            out.push_back("INFO " + name_ + " is running, wait a bit");
        }
        out.push_back(wait_check(60));
        out.push_back("INFO Gave up waiting for " + name_ + " to exit");
        return out;
    }
    // The records of a copy that was gone at check `checks` (at least 2),
    // the first check having asked `windows` windows to close.
    Lines waited_until_gone(std::size_t checks, std::size_t windows) const {
        Lines out{wait_check(1), asked(windows)};
        for (std::uint32_t n = 1; n < checks; ++n) {
            if (n > 1) out.push_back(wait_check(n));
            out.push_back("INFO " + name_ + " is running, wait a bit");
        }
        out.push_back(wait_check(static_cast<std::uint32_t>(checks)));
        out.push_back("INFO " + name_ + " is not running");
        out.push_back(kill_check(1));
        return out;
    }
    std::string save_prompt() const {
        return format_retry_prompt(close_wait_action_text(name_), close_wait_error(name_));
    }

    ScopedTempDir dir_;
    std::u16string app_ = dir_ / (u"App\\" + app_exe_name());
    std::string name_ = utf16_to_utf8_lossy(app_exe_name());
    CapturedLog rec_;
    RecordedHooks hooks_;
};

// The real listing, close request, windows and kill, with the waiting
// phase's pauses cut to 5 ms: the whole half minute is paid once, by the
// test of a copy elsewhere.
ProcessControl quick_control() {
    ProcessControl control = win32_process_control();
    control.wait_for_exit = [](const std::vector<std::uint32_t>& pids, std::uint32_t) {
        wait_for_processes_to_exit(pids, 5);
    };
    return control;
}

// The same with a pause of ten minutes that only the copies' exit can end:
// a check that follows it at once proves that the wait ended with them.
ProcessControl control_waiting_for_the_exit() {
    ProcessControl control = win32_process_control();
    control.wait_for_exit = [](const std::vector<std::uint32_t>& pids, std::uint32_t) {
        EXPECT_TRUE(wait_for_processes_to_exit(pids, 600000));
    };
    return control;
}

// A copy that got the close request and keeps its window is asked about;
// Cancel stops the update there: neither it nor a copy without a window is
// ended.
TEST_F(ConflictingProcesses, CancelAtThePromptForACopyThatKeepsItsWindowLeavesEveryCopyRunning) {
    auto ignoring = start_windowed(app_, u"ignores", 120000, 5);
    auto windowless = start_windowed(app_, u"windowless", 120000, 7);
    ASSERT_TRUE(ignoring && windowless);
    hooks_.script.answers = {MessageBoxAnswer::Cancel};
    auto r = wait_and_kill_processes(rec_.log(), app_, hooks_.hooks(), quick_control());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), close_wait_error(name_));
    EXPECT_TRUE(ignoring->running());
    EXPECT_TRUE(windowless->running());
    EXPECT_EQ(hooks_.prompts, Lines{save_prompt()});
    Lines expected = full_waiting_phase(1);
    expected.push_back("INFO Nothing was touched: " + name_ + " keeps running, and its user's work with it");
    EXPECT_EQ(rec_.records(), expected);
}

// With --force-close (a kiosk) both are ended after the wait, unasked.
TEST_F(ConflictingProcesses, ForceCloseEndsACopyThatKeepsItsWindowAndOneWithoutAWindow) {
    auto ignoring = start_windowed(app_, u"ignores", 120000, 5);
    auto windowless = start_windowed(app_, u"windowless", 120000, 7);
    ASSERT_TRUE(ignoring && windowless);
    auto r = wait_and_kill_processes(rec_.log(), app_, hooks_.hooks(), quick_control(), {.force_close = true});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(ignoring->wait(10000), 0u);    // killed; by itself it would exit with 5
    EXPECT_EQ(windowless->wait(10000), 0u);  // and this one with 7
    EXPECT_TRUE(hooks_.prompts.empty());
    EXPECT_TRUE(hooks_.pauses.empty());
    Lines records = rec_.records();
    Lines expected = full_waiting_phase(1);
    expected.push_back(kill_check(1));
    ASSERT_EQ(records.size(), expected.size() + 6);
    EXPECT_EQ(Lines(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    // The two kills come in the order the system lists the copies.
    Lines kills(records.begin() + static_cast<std::ptrdiff_t>(expected.size()), records.end());
    Lines both = killed(name_, ignoring->pid());
    for (auto& line : killed(name_, windowless->pid())) both.push_back(line);
    std::sort(kills.begin(), kills.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(kills, both);
}

// A windowed application asked to close exits by itself, with its own code,
// and the next check follows its exit at once: exactly two checks, although
// the pause would last ten minutes.
TEST_F(ConflictingProcesses, CopyWithAWindowClosesWhenAskedAndTheNextCheckFollowsItsExit) {
    auto closing = start_windowed(app_, u"closes", 120000, 5);
    ASSERT_TRUE(closing);
    Deadline deadline(std::chrono::seconds(60));
    auto r = wait_and_kill_processes(rec_.log(), app_, hooks_.hooks(), control_waiting_for_the_exit());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(closing->wait(10000), 5u) << "ended itself on WM_CLOSE to its main window (91, 92: another window)";
    EXPECT_EQ(rec_.records(), waited_until_gone(2, 1));
    EXPECT_TRUE(hooks_.prompts.empty());
}

// The same for a copy without a window that exits by itself, and for one
// elsewhere under the same name: the wait is on every copy of the name.
TEST_F(ConflictingProcesses, CopiesThatExitWhileWaitedForAreNeverKilledAndEndTheWaitWithTheirExit) {
    auto here = start_sleeper(app_, 3000, 7);
    auto elsewhere = start_sleeper(dir_ / (u"Elsewhere\\" + app_exe_name()), 5000, 8);
    ASSERT_TRUE(here && elsewhere);
    Deadline deadline(std::chrono::seconds(60));
    auto r = wait_and_kill_processes(rec_.log(), app_, hooks_.hooks(), control_waiting_for_the_exit());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(here->wait(10000), 7u);
    EXPECT_EQ(elsewhere->wait(10000), 8u);
    EXPECT_EQ(rec_.records(), waited_until_gone(2, 0));  // no window to ask
}

TEST_F(ConflictingProcesses, SameNameInAnotherFolderIsWaitedForTheWholePhaseAndLeftRunning) {
    auto elsewhere = start_sleeper(dir_ / (u"Elsewhere\\" + app_exe_name()));
    ASSERT_TRUE(elsewhere);
    // Every part real: 60 checks with 59 pauses of 500 ms.
    auto r = wait_and_kill_processes(rec_.log(), app_, hooks_.hooks());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(elsewhere->running());
    Lines expected = full_waiting_phase(0);  // a copy elsewhere is not asked
    expected.push_back(kill_check(1));
    expected.push_back("INFO Kill process if found: " + std::to_string(elsewhere->pid()) + ", " + name_);
    EXPECT_EQ(rec_.records(), expected);
}

// A copy of the file started by a name in another letter case is listed by
// that name: it is found, asked (it has no window) and ended.
TEST_F(ConflictingProcesses, NameThatDiffersInLetterCaseIsFoundAndEnded) {
    std::u16string lower = app_exe_name();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; });
    const std::string lower_name = utf16_to_utf8_lossy(lower);
    auto sleeper = start_sleeper(dir_ / (u"App\\" + lower));
    ASSERT_TRUE(sleeper);
    auto r = wait_and_kill_processes(rec_.log(), app_, hooks_.hooks(), quick_control());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(sleeper->wait(10000), 0u);
    Lines expected = full_waiting_phase(0);
    expected.push_back(kill_check(1));
    for (auto& line : killed(lower_name, sleeper->pid())) expected.push_back(line);
    EXPECT_EQ(rec_.records(), expected);
}

TEST_F(ConflictingProcesses, AdbStandInIsEndedWithoutWaiting) {
    std::u16string adb = dir_ / (u"App\\resources\\extbin\\" + adb_exe_name());
    auto sleeper = start_sleeper(adb);
    ASSERT_TRUE(sleeper);
    auto r = kill_conflicting_processes(rec_.log(), adb, hooks_.hooks());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(sleeper->wait(10000), 0u);
    Lines expected{kill_check(1)};
    for (auto& line : killed(utf16_to_utf8_lossy(adb_exe_name()), sleeper->pid())) expected.push_back(line);
    EXPECT_EQ(rec_.records(), expected);
}

} // namespace
