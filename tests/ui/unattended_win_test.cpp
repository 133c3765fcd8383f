// Where no one can see the program's boxes: the test moves itself, or starts
// the updater, into a window station of its own, which is not visible, as a
// service's is not. Under Wine as on Windows a box shown there is never
// answered, so each of these runs has a deadline.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

#include "base/messages.h"
#include "process_test_support.h"
#include "recording_log.h"
#include "ui/message_box.h"
#include "ui/system_retry_hooks.h"

namespace {

using Lines = std::vector<std::string>;

// A window station nobody sees, with a desktop to start programs on.
class HiddenStation {
public:
    HiddenStation() : name_(u"qv-unattended-" + widen(std::to_string(GetCurrentProcessId()))) {
        own_ = GetProcessWindowStation();
        station_ = CreateWindowStationW(reinterpret_cast<const wchar_t*>(name_.c_str()), 0, WINSTA_ALL_ACCESS,
                                        nullptr);
        if (!station_ || !SetProcessWindowStation(station_)) return;
        desktop_ = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        SetProcessWindowStation(own_);
    }
    ~HiddenStation() {
        SetProcessWindowStation(own_);
        if (desktop_) CloseDesktop(desktop_);
        if (station_) CloseWindowStation(station_);
    }
    bool ready() const { return station_ && desktop_; }
    bool enter() const { return SetProcessWindowStation(station_); }
    bool leave() const { return SetProcessWindowStation(own_); }
    std::u16string desktop() const { return name_ + u"\\Default"; }

private:
    std::u16string name_;
    HWINSTA own_ = nullptr, station_ = nullptr;
    HDESK desktop_ = nullptr;
};

// Runs `command_line` on `desktop`; its exit code, or nothing when it did not
// end within `ms` (it is ended then).
std::optional<DWORD> run_on_desktop(const std::u16string& command_line, const std::u16string& desktop, DWORD ms) {
    std::u16string line = command_line, desk = desktop;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.lpDesktop = reinterpret_cast<wchar_t*>(desk.data());
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &si, &pi))
        return std::nullopt;
    CloseHandle(pi.hThread);
    std::optional<DWORD> code;
    DWORD exit_code = 0;
    if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &exit_code))
        code = exit_code;
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    return code;
}

// The records of the updater's log that names `code_path` in its first
// record, without their time stamps.
std::optional<Lines> updater_log_for(const std::u16string& code_path) {
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    std::u16string folder(reinterpret_cast<const char16_t*>(temp), n);
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(reinterpret_cast<const wchar_t*>((folder + u"quorvane-updater-*.log").c_str()), &found);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<Lines> records;
    do {
        auto bytes = read_file(folder + reinterpret_cast<const char16_t*>(found.cFileName));
        if (!bytes || bytes->find("INFO Starting: " + narrow(code_path) + ", ") == std::string::npos) continue;
        records.emplace();
        std::size_t start = 0;
        for (std::size_t end; (end = bytes->find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = bytes->substr(start, end - start);
            records->push_back(line.size() > 20 ? line.substr(20) : line);  // "Apr 16 09:26:54.123 "
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return records;
}

std::u16string updater(const std::u16string& args) { return quote_argument(wine_path(QV_UPDATER_EXE)) + u" " + args; }

TEST(Unattended, BoxesAreAnsweredAtOnceAndTheAnswersLogged) {
    EXPECT_TRUE(has_interactive_desktop()) << "the test prefix's own desktop is seen";
    HiddenStation station;
    ASSERT_TRUE(station.ready());
    ASSERT_TRUE(station.enter());
    Deadline deadline(std::chrono::seconds(30));
    EXPECT_FALSE(has_interactive_desktop());

    RecordingLog rec;
    RetryHooks hooks = system_retry_hooks(rec.log());
    const std::string prompt = format_retry_prompt("Opening file handle: C:\\App\\a.dll", Error::other("held"));
    EXPECT_EQ(hooks.prompt(prompt), MessageBoxAnswer::Cancel);
    show_failure_report("C:\\Temp\\quorvane-updater-1.log", &rec.log());
    // Without a log, the same answers.
    EXPECT_EQ(system_retry_hooks().prompt(prompt), MessageBoxAnswer::Cancel);
    EXPECT_EQ(show_message_box("no log", MESSAGE_BOX_CAPTION, false), MessageBoxAnswer::Ok);
    EXPECT_TRUE(station.leave());
    EXPECT_EQ(rec.records(),
              (Lines{"WARN Asked the user: There was an error while Opening file handle: C:\\App\\a.dll:",
                     "INFO No one can answer the prompt (no interactive desktop): answered Cancel",
                     "INFO No one can see the report (no interactive desktop): answered OK"}));
}

// The failure report of a failed update, and the retry simulation's prompts
// and report, where no one could ever answer them: the program ends.
TEST(Unattended, TheUpdaterEndsInsteadOfWaitingForAnAnswer) {
    HiddenStation station;
    ASSERT_TRUE(station.ready());
    ScopedTempDir dir;
    const std::u16string missing = dir / u"App\\Quorvane.exe";
    EXPECT_EQ(run_on_desktop(updater(quote_argument(missing) + u" true"), station.desktop(), 30000), 1u);
    auto records = updater_log_for(missing);
    ASSERT_TRUE(records);
    EXPECT_EQ(*records, (Lines{"INFO Starting: " + narrow(missing) + ", true",
                               "ERRO Bad arguments: Code path doesn't seem to exist: " + narrow(missing),
                               "INFO No one can see the report (no interactive desktop): answered OK"}));

    EXPECT_EQ(run_on_desktop(updater(u"--retry-simulation"), station.desktop(), 30000), 0u);
    EXPECT_EQ(run_on_desktop(updater(u"--error x"), station.desktop(), 30000), 0u);
}

} // namespace
