// The process primitives against real processes under Wine.
#include "process/processes.h"

#include "base/os_error.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "process_test_support.h"  // windows.h first

#include <psapi.h>

#include "recording_log.h"

namespace {

std::string own_exe_name() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string p(reinterpret_cast<const char16_t*>(path), n);
    return narrow(p.substr(p.rfind(u'\\') + 1));
}

bool listed(DWORD pid) {
    auto list = list_processes();
    return list && std::any_of(list->begin(), list->end(), [&](const ProcessEntry& e) { return e.pid == pid; });
}

class Processes : public ::testing::Test {
protected:
    ScopedTempDir dir_;
    std::u16string app_ = dir_ / (u"App\\" + app_exe_name());
    std::string name_ = narrow(app_exe_name());
    RecordingLog rec_;
};

TEST_F(Processes, ListShowsThisProgramByItsFileName) {
    auto list = list_processes();
    ASSERT_TRUE(list) << list.error().text();
    ProcessEntry self{own_exe_name(), GetCurrentProcessId()};
    EXPECT_NE(std::find(list->begin(), list->end(), self), list->end()) << self.name;
}

TEST_F(Processes, ProcessAtTheTargetIsKilledHoweverTheTargetIsSpelled) {
    // The module path comes back as launched: "C:\users\...\App\Quorvane-N.exe".
    std::u16string slashes = app_;
    std::replace(slashes.begin(), slashes.end(), u'\\', u'/');
    std::u16string doubled = app_;
    doubled.insert(doubled.rfind(u'\\'), u"\\.\\");
    std::u16string lower_drive = app_;
    lower_drive[0] = static_cast<char16_t>(lower_drive[0] + 32);
    for (const std::u16string& target : {app_, slashes, doubled, lower_drive}) {
        RecordingLog rec;
        auto sleeper = start_sleeper(app_);
        ASSERT_TRUE(sleeper);
        auto r = kill_process_if_found(rec.log(), {name_, sleeper->pid()}, target);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(sleeper->wait(10000), 0u) << narrow(target);  // its own exit code is 7
        EXPECT_EQ(rec.records(), killed(name_, sleeper->pid())) << narrow(target);
    }
}

// The system cuts a module path at the buffer's size and still reports
// success: a copy in a folder deeper than MAX_PATH was once compared by its
// first 259 units, never matched and so never ended. (Wine starts no program
// from such a folder, so the sleeper claims the deep path in its loader's list,
// where the module path is read from.)
TEST_F(Processes, ProcessRunningFromAPathOverMaxPathIsKilled) {
    std::u16string deep = dir_.path();
    while (deep.size() < 300) deep += u"\\a-folder-of-the-application";
    deep += u'\\';
    deep += app_exe_name();
    ASSERT_TRUE(start_sleeper(app_, 1, 7));  // only for the copy at app_
    auto sleeper = ChildProcess::start(quote_argument(app_) + u" 120000 7 " + quote_argument(deep));
    ASSERT_TRUE(sleeper);
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, sleeper->pid());
    ASSERT_TRUE(h);
    std::optional<std::u16string> seen;
    for (int i = 0; i < 500 && seen != deep; ++i) {
        Sleep(10);
        auto path = process_executable_path(h);
        if (path) seen = *path;
    }
    CloseHandle(h);
    ASSERT_EQ(seen, deep) << "the module path as other processes read it";

    auto r = kill_process_if_found(rec_.log(), {name_, sleeper->pid()}, deep);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(sleeper->wait(10000), 0u) << "ended by the kill; by itself it exits with 7";
    EXPECT_EQ(rec_.records(), killed(name_, sleeper->pid()));
}

TEST_F(Processes, ProcessWhoseFolderDiffersInLetterCaseIsLeftAlone) {
    auto sleeper = start_sleeper(app_);
    ASSERT_TRUE(sleeper);
    auto r = kill_process_if_found(rec_.log(), {name_, sleeper->pid()}, with_lower_case_folder(app_));
    EXPECT_TRUE(r);
    EXPECT_TRUE(sleeper->running());
    std::string first = "INFO Kill process if found: " + std::to_string(sleeper->pid()) + ", " + name_;
    EXPECT_EQ(rec_.records(), std::vector<std::string>{first});
}

// The module list of a 64-bit process cannot be read from this 32-bit
// program; neither can that of a process that has not run yet, which is how
// the same failure is had in a 32-bit prefix.
TEST_F(Processes, ProcessWhoseModulesCannotBeReadIsKilledByItsImageName) {
    auto suspended = HeldSleeper::suspended(app_);
    ASSERT_TRUE(suspended);
    ASSERT_TRUE(listed(suspended->pid()));
    HANDLE h = OpenProcess(PROCESS_TERMINATE | PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, suspended->pid());
    ASSERT_TRUE(h);
    wchar_t path[MAX_PATH];
    ASSERT_EQ(GetModuleFileNameExW(h, nullptr, path, MAX_PATH), 0u);
    EXPECT_EQ(process_executable_path(h), app_);
    CloseHandle(h);

    std::string pid = std::to_string(suspended->pid());
    auto elsewhere = kill_process_if_found(rec_.log(), {name_, suspended->pid()}, with_lower_case_folder(app_));
    ASSERT_TRUE(elsewhere) << elsewhere.error().text();
    EXPECT_FALSE(suspended->wait(0));
    auto r = kill_process_if_found(rec_.log(), {name_, suspended->pid()}, app_);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(suspended->wait(10000), 0u);
    std::vector<std::string> expected{"INFO Kill process if found: " + pid + ", " + name_};
    for (const std::string& line : killed(name_, suspended->pid())) expected.push_back(line);
    EXPECT_EQ(rec_.records(), expected);
}

TEST_F(Processes, PathThatCannotBeReadEitherWayIsTheModuleListsError) {
    auto sleeper = start_sleeper(app_);
    ASSERT_TRUE(sleeper);
    // A handle without the right to query the process: both reads fail.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, sleeper->pid());
    ASSERT_TRUE(h);
    wchar_t path[MAX_PATH];
    ASSERT_EQ(GetModuleFileNameExW(h, nullptr, path, MAX_PATH), 0u);
    DWORD code = GetLastError();
    DWORD size = MAX_PATH;
    ASSERT_FALSE(QueryFullProcessImageNameW(h, 0, path, &size));
    auto r = process_executable_path(h);
    CloseHandle(h);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to get process file name: " + system_text(code)));
    EXPECT_TRUE(r.error().text().ends_with("\n"));
}

TEST_F(Processes, ProcessThatRefusesTheNeededAccessIsAnErrorAndKeepsRunning) {
    auto guarded = HeldSleeper::guarded(app_);
    ASSERT_TRUE(guarded);
    ASSERT_TRUE(listed(guarded->pid()));
    auto r = kill_process_if_found(rec_.log(), {name_, guarded->pid()}, app_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to open process: " + system_text(ERROR_ACCESS_DENIED)));
    EXPECT_FALSE(guarded->wait(200));
    EXPECT_EQ(rec_.records(), (std::vector<std::string>{"INFO Kill process if found: " +
                                                        std::to_string(guarded->pid()) + ", " + name_}));
}

TEST_F(Processes, ProcessThatCannotBeOpenedIsAnError) {
    const DWORD gone = 0x7FFFFFF0;  // no such process
    ASSERT_FALSE(OpenProcess(PROCESS_TERMINATE | PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, gone));
    DWORD code = GetLastError();
    auto r = kill_process_if_found(rec_.log(), {name_, gone}, app_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to open process: " + system_text(code)));
    EXPECT_TRUE(r.error().text().ends_with("\n"));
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

TEST(LastOsErrorText, IsTheSystemTextUntrimmedOrUnknownError) {
    SetLastError(ERROR_ACCESS_DENIED);
    auto text = last_os_error_text();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, system_text(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(text->ends_with("\n"));

    SetLastError(0x2000ABCD);  // a customer code the system has no text for
    EXPECT_EQ(last_os_error_text(), "unknown error");
}

} // namespace
