// The waiting and kill policy against real processes under Wine, with the
// system's own listing, kill and pauses.
#include "process/conflicting_processes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "process_test_support.h"
#include "recording_log.h"

namespace {

using Lines = std::vector<std::string>;

struct RecordedHooks {
    std::vector<std::uint32_t> pauses;
    Lines prompts;
    RetryHooks hooks() {
        return {
            // Slept for real: a process of another test that is just starting
            // can fail one attempt, and the next one must find it settled.
            .pause =
                [this](std::uint32_t ms) {
                    pauses.push_back(ms);
                    Sleep(ms);
                },
            .prompt =
                [this](const std::string& text) {
                    prompts.push_back(text);
                    return MessageBoxAnswer::Cancel;
                },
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
    // The waiting phase's records while a copy stays for all 60 checks.
    Lines full_waiting_phase() const {
        Lines out;
        for (std::uint32_t n = 1; n < 60; ++n) {
            out.push_back(wait_check(n));
            out.push_back("INFO " + name_ + " is running, wait a bit");
        }
        out.push_back(wait_check(60));
        out.push_back("INFO Gave up waiting for " + name_ + " to exit");
        return out;
    }
    Lines killed(const std::string& name, DWORD pid) const {
        std::string p = std::to_string(pid);
        return {"INFO Kill process if found: " + p + ", " + name,
                "INFO Found " + name + " running, pid " + p + ", attempting to kill...",
                "INFO Successfully killed " + name + ", pid " + p};
    }

    ScopedTempDir dir_;
    std::u16string app_ = dir_ / (u"App\\" + app_exe_name());
    std::string name_ = narrow(app_exe_name());
    RecordingLog rec_;
    RecordedHooks hooks_;
};

TEST_F(ConflictingProcesses, CopyAtTheCodePathIsWaitedForThenKilled) {
    auto sleeper = start_sleeper(app_);
    ASSERT_TRUE(sleeper);
    // The real listing and kill, with the waiting phase's pauses shortened:
    // the whole half minute is paid once, by the test of a copy elsewhere.
    ProcessControl control = system_process_control();
    control.pause = [](std::uint32_t) { Sleep(5); };
    auto r = wait_and_kill_processes(rec_.log(), app_, hooks_.hooks(), control);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(sleeper->wait(10000), 0u);  // killed; by itself it would exit with 7
    Lines expected = full_waiting_phase();
    expected.push_back(kill_check(1));
    for (auto& line : killed(name_, sleeper->pid())) expected.push_back(line);
    EXPECT_EQ(rec_.records(), expected);
    EXPECT_TRUE(hooks_.pauses.empty());
    EXPECT_TRUE(hooks_.prompts.empty());
}

TEST_F(ConflictingProcesses, CopyThatExitsWhileWaitedForIsNeverKilled) {
    auto sleeper = start_sleeper(app_, 2000, 7);
    ASSERT_TRUE(sleeper);
    auto r = wait_and_kill_processes(rec_.log(), app_, hooks_.hooks());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(sleeper->wait(10000), 7u);
    auto records = rec_.records();
    // Checked every 500 ms until it was gone: a few checks, then one kill check.
    ASSERT_GE(records.size(), 3u);
    std::size_t checks = (records.size() - 1) / 2;  // two records per check, one kill check
    Lines expected;
    for (std::uint32_t n = 1; n < checks; ++n) {
        expected.push_back(wait_check(n));
        expected.push_back("INFO " + name_ + " is running, wait a bit");
    }
    expected.push_back(wait_check(checks));
    expected.push_back("INFO " + name_ + " is not running");
    expected.push_back(kill_check(1));
    EXPECT_EQ(records, expected);
    EXPECT_GE(checks, 2u);
}

TEST_F(ConflictingProcesses, SameNameInAnotherFolderIsWaitedForTheWholePhaseAndLeftRunning) {
    auto elsewhere = start_sleeper(dir_ / (u"Elsewhere\\" + app_exe_name()));
    ASSERT_TRUE(elsewhere);
    // Every part real: 60 checks with 59 pauses of 500 ms.
    auto r = wait_and_kill_processes(rec_.log(), app_, hooks_.hooks());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(elsewhere->running());
    Lines expected = full_waiting_phase();
    expected.push_back(kill_check(1));
    expected.push_back("INFO Kill process if found: " + std::to_string(elsewhere->pid()) + ", " + name_);
    EXPECT_EQ(rec_.records(), expected);
}

TEST_F(ConflictingProcesses, NameThatDiffersInLetterCaseIsNotFound) {
    std::u16string lower = app_exe_name();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; });
    auto sleeper = start_sleeper(dir_ / (u"App\\" + lower));
    ASSERT_TRUE(sleeper);
    auto r = wait_and_kill_processes(rec_.log(), app_, hooks_.hooks());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(sleeper->running());
    EXPECT_EQ(rec_.records(), (Lines{wait_check(1), "INFO " + name_ + " is not running", kill_check(1)}));
}

TEST_F(ConflictingProcesses, AdbStandInIsEndedWithoutWaiting) {
    std::u16string adb = dir_ / (u"App\\resources\\extbin\\" + adb_exe_name());
    auto sleeper = start_sleeper(adb);
    ASSERT_TRUE(sleeper);
    auto r = kill_conflicting_processes(rec_.log(), adb, hooks_.hooks());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(sleeper->wait(10000), 0u);
    Lines expected{kill_check(1)};
    for (auto& line : killed(narrow(adb_exe_name()), sleeper->pid())) expected.push_back(line);
    EXPECT_EQ(rec_.records(), expected);
}

} // namespace
