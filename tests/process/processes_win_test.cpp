// The process primitives against real processes under Wine.
#include "process/conflicting_processes.h"
#include "process/processes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "process_test_support.h"  // windows.h first

#include "base/os_error.h"
#include "base/win_path.h"
#include "captured_log.h"

namespace {

std::string own_exe_name() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string p(reinterpret_cast<const char16_t*>(path), n);
    return utf16_to_utf8_lossy(p.substr(p.rfind(u'\\') + 1));
}

bool listed(DWORD pid) {
    auto list = list_processes();
    return list && std::any_of(list->begin(), list->end(), [&](const ProcessEntry& e) { return e.pid == pid; });
}

class Processes : public ::testing::Test {
protected:
    ScopedTempDir dir_;
    std::u16string app_ = dir_ / (u"App\\" + app_exe_name());
    std::string name_ = utf16_to_utf8_lossy(app_exe_name());
    CapturedLog rec_;
};

TEST_F(Processes, ListShowsThisProgramByItsFileName) {
    auto list = list_processes();
    ASSERT_TRUE(list) << list.error().text();
    ProcessEntry self{own_exe_name(), GetCurrentProcessId()};
    EXPECT_NE(std::find(list->begin(), list->end(), self), list->end()) << self.name;
}

// Every spelling of the copy's executable names it: the path rule's
// (slashes, doubled separators, "." and the drive letter's case) and, by the
// file's identity, another letter case of a folder or of the file's name and
// Wine's Z: drive.
TEST_F(Processes, ProcessAtTheTargetIsKilledHoweverTheTargetIsSpelled) {
    std::u16string slashes = app_;
    std::replace(slashes.begin(), slashes.end(), u'\\', u'/');
    std::u16string doubled = app_;
    doubled.insert(doubled.rfind(u'\\'), u"\\.\\");
    std::u16string lower_drive = app_;
    lower_drive[0] = static_cast<char16_t>(lower_drive[0] + 32);
    ASSERT_TRUE(start_sleeper(app_, 1, 7));  // puts the file in place
    const std::u16string z_drive = z_drive_spelling(app_);
    ASSERT_TRUE(z_drive.starts_with(u"Z:\\")) << utf16_to_utf8_lossy(z_drive);
    for (const std::u16string& target : {app_, slashes, doubled, lower_drive, with_lower_case_folder(app_),
                                         with_upper_case_name(app_), z_drive}) {
        CapturedLog rec;
        auto sleeper = start_sleeper(app_);
        ASSERT_TRUE(sleeper);
        auto r = kill_process_if_found(rec.log(), {name_, sleeper->pid()}, target);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(sleeper->wait(10000), 0u) << utf16_to_utf8_lossy(target);  // its own exit code is 7
        EXPECT_EQ(rec.records(), killed(name_, sleeper->pid())) << utf16_to_utf8_lossy(target);
    }
}

// Started by another spelling of its path, a copy reads as it was started;
// the target as the updater is given it still names it.
TEST_F(Processes, ProcessStartedByAnotherSpellingIsKilledAtTheTarget) {
    ASSERT_TRUE(start_sleeper(app_, 1, 7));  // puts the file in place
    const std::u16string z_drive = z_drive_spelling(app_);
    ASSERT_TRUE(z_drive.starts_with(u"Z:\\")) << utf16_to_utf8_lossy(z_drive);
    for (const std::u16string& started_as : {z_drive, with_lower_case_folder(with_upper_case_name(app_))}) {
        CapturedLog rec;
        auto sleeper = ChildProcess::start(quote_argument(started_as) + u" 120000 7");
        ASSERT_TRUE(sleeper) << utf16_to_utf8_lossy(started_as);
        auto path = executable_path_of(sleeper->pid());
        for (int i = 0; i < 500 && !path; ++i) {
            Sleep(10);
            path = executable_path_of(sleeper->pid());
        }
        ASSERT_TRUE(path) << path.error().text();
        EXPECT_FALSE(same_path(*path, app_)) << utf16_to_utf8_lossy(*path) << ": no test of the identity rule";
        auto r = kill_process_if_found(rec.log(), {utf16_to_utf8_lossy(*file_name(*path)), sleeper->pid()}, app_);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(sleeper->wait(10000), 0u) << utf16_to_utf8_lossy(started_as);
    }
}

TEST_F(Processes, ProcessOfAnotherFileOfTheSameNameIsLeftAlone) {
    auto sleeper = start_sleeper(app_);
    ASSERT_TRUE(sleeper);
    const std::u16string other = dir_ / (u"Other\\" + app_exe_name());
    ASSERT_TRUE(start_sleeper(other, 1, 7));  // the same bytes, another file
    auto r = kill_process_if_found(rec_.log(), {name_, sleeper->pid()}, other);
    EXPECT_TRUE(r);
    EXPECT_TRUE(sleeper->running());
    std::string first = "INFO Kill process if found: " + std::to_string(sleeper->pid()) + ", " + name_;
    EXPECT_EQ(rec_.records(), std::vector<std::string>{first});
}

// The image name is there before the process has run (and for a 64-bit
// process seen from this 32-bit program, kill_64bit_win_tests).
TEST_F(Processes, ProcessThatHasNotRunYetIsKnownByItsImageName) {
    auto suspended = HeldSleeper::suspended(app_);
    ASSERT_TRUE(suspended);
    ASSERT_TRUE(listed(suspended->pid()));
    EXPECT_EQ(executable_path_of(suspended->pid()), app_);

    std::string pid = std::to_string(suspended->pid());
    auto elsewhere = kill_process_if_found(rec_.log(), {name_, suspended->pid()}, dir_ / (u"Other\\" + app_exe_name()));
    ASSERT_TRUE(elsewhere) << elsewhere.error().text();
    EXPECT_FALSE(suspended->wait(0));
    auto r = kill_process_if_found(rec_.log(), {name_, suspended->pid()}, app_);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(suspended->wait(10000), 0u);
    std::vector<std::string> expected{"INFO Kill process if found: " + pid + ", " + name_};
    for (const std::string& line : killed(name_, suspended->pid())) expected.push_back(line);
    EXPECT_EQ(rec_.records(), expected);
}

TEST_F(Processes, PathThatCannotBeReadIsTheImageNamesError) {
    auto sleeper = start_sleeper(app_);
    ASSERT_TRUE(sleeper);
    // A handle without the right to query the process.
    UniqueKernelHandle h(OpenProcess(SYNCHRONIZE, FALSE, sleeper->pid()));
    ASSERT_TRUE(h);
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    ASSERT_FALSE(QueryFullProcessImageNameW(h.get(), 0, path, &size));
    DWORD code = GetLastError();
    auto r = process_executable_path(h.get());
    h.reset();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to get process file name: " + raw_os_text(code)));
    EXPECT_TRUE(r.error().text().ends_with("\n"));
}

// Another user's or an elevated copy: its path can be read with limited
// access, nothing more. At the target it cannot be ended (an error, retried
// and asked about by the kill phase); elsewhere it is judged by its path and
// never opened to be ended.
TEST_F(Processes, ProcessThatRefusesTheRightToEndItIsJudgedByItsPath) {
    auto guarded = HeldSleeper::guarded(app_);
    ASSERT_TRUE(guarded);
    ASSERT_TRUE(listed(guarded->pid()));
    EXPECT_EQ(executable_path_of(guarded->pid()), app_);
    auto r = kill_process_if_found(rec_.log(), {name_, guarded->pid()}, app_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to open process: " + raw_os_text(ERROR_ACCESS_DENIED)));
    EXPECT_FALSE(guarded->wait(200));
    const std::string pid = std::to_string(guarded->pid());
    EXPECT_EQ(rec_.records(), (std::vector<std::string>{"INFO Kill process if found: " + pid + ", " + name_,
                                                        "INFO Found " + name_ + " running, pid " + pid +
                                                            ", attempting to kill..."}));

    CapturedLog elsewhere_log;
    auto elsewhere = kill_process_if_found(elsewhere_log.log(), {name_, guarded->pid()},
                                           dir_ / (u"Other\\" + app_exe_name()));
    EXPECT_TRUE(elsewhere) << elsewhere.error().text();
    EXPECT_FALSE(guarded->wait(200));
    EXPECT_EQ(elsewhere_log.records(), std::vector<std::string>{"INFO Kill process if found: " + pid + ", " + name_});
}

TEST_F(Processes, ProcessThatCannotBeOpenedIsAnError) {
    const DWORD gone = 0x7FFFFFF0;  // no such process
    ASSERT_FALSE(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, gone));
    DWORD code = GetLastError();
    auto r = kill_process_if_found(rec_.log(), {name_, gone}, app_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to open process: " + raw_os_text(code)));
    EXPECT_TRUE(r.error().text().ends_with("\n"));
}

// Two files are one by their identity, whatever the spelling; two copies
// of the same bytes are not, nor is a file that is not there.
TEST_F(Processes, SameFileIsTheFilesIdentity) {
    ASSERT_TRUE(start_sleeper(app_, 1, 7));
    const std::u16string other = dir_ / (u"Other\\" + app_exe_name());
    ASSERT_TRUE(start_sleeper(other, 1, 7));
    EXPECT_TRUE(same_file(app_, z_drive_spelling(app_)));
    EXPECT_TRUE(same_file(app_, with_upper_case_name(with_lower_case_folder(app_))));
    EXPECT_FALSE(same_file(app_, other));
    EXPECT_FALSE(same_file(app_, dir_ / u"missing.exe"));
    EXPECT_FALSE(same_file(dir_ / u"missing.exe", dir_ / u"missing.exe"));
}

// The pause of the waiting phase: it ends with the last of the processes,
// long before its time-out, and a pid that no longer runs has nothing to
// wait for. One wait takes at most 64 handles; more are waited for in turn.
TEST_F(Processes, WaitForProcessesEndsWhenTheLastOfThemHasExited) {
    auto first = start_sleeper(dir_ / u"A\\a.exe", 1000, 7);
    auto second = start_sleeper(dir_ / u"B\\b.exe", 2000, 8);
    ASSERT_TRUE(first && second);
    const std::uint32_t gone = 0x7FFFFFF0;
    Deadline deadline(std::chrono::seconds(30));
    EXPECT_TRUE(wait_for_processes_to_exit({first->pid(), gone, second->pid()}, 600000));
    EXPECT_EQ(first->wait(0), 7u);
    EXPECT_EQ(second->wait(0), 8u);
    // The ended copy's process object stays while this program holds it, so
    // its pid can be opened 70 times over.
    EXPECT_TRUE(wait_for_processes_to_exit(std::vector<std::uint32_t>(70, second->pid()), 600000));
    EXPECT_TRUE(wait_for_processes_to_exit({}, 600000));
}

TEST_F(Processes, WaitForProcessesTimesOutWhileOneStillRuns) {
    auto staying = start_sleeper(app_);
    ASSERT_TRUE(staying);
    EXPECT_FALSE(wait_for_processes_to_exit({0x7FFFFFF0, staying->pid()}, 200));
    EXPECT_FALSE(wait_for_processes_to_exit(std::vector<std::uint32_t>(70, staying->pid()), 200));
    EXPECT_TRUE(staying->running());
    // One that cannot be waited on (another user's, say) keeps the pause.
    auto guarded = HeldSleeper::guarded(dir_ / (u"G\\" + app_exe_name()));
    ASSERT_TRUE(guarded);
    EXPECT_FALSE(wait_for_processes_to_exit({guarded->pid()}, 200));
}

// A main window is what a close request goes to: a visible top-level window
// without an owner.
TEST_F(Processes, MainWindowIsAVisibleTopLevelWindowWithoutOwner) {
    auto windowed = start_windowed(app_, u"closes", 120000, 5);
    auto windowless = start_windowed(dir_ / (u"W\\" + app_exe_name()), u"windowless", 120000, 7);
    auto sleeper = start_sleeper(dir_ / (u"S\\" + app_exe_name()));
    ASSERT_TRUE(windowed && windowless && sleeper);
    EXPECT_TRUE(has_main_window(windowed->pid()));
    EXPECT_FALSE(has_main_window(windowless->pid()));
    EXPECT_FALSE(has_main_window(sleeper->pid()));
    EXPECT_FALSE(has_main_window(0x7FFFFFF0));
}

} // namespace
