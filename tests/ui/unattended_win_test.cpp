// Where no one can see the program's boxes: the test moves itself, or starts
// the updater, into a window station of its own, which is not visible, as a
// service's is not. Under Wine as on Windows a box shown there is never
// answered, so each of these runs has a deadline.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

#include "base/messages.h"
#include "captured_log.h"
#include "process_test_support.h"
#include "ui/message_box.h"
#include "ui/message_box_retry_hooks.h"
#include "update_e2e_support.h"

namespace {

// A window station nobody sees, with a desktop to start programs on.
class HiddenStation {
public:
    HiddenStation() : name_(u"qv-unattended-" + utf8_to_utf16_lossy(std::to_string(GetCurrentProcessId()))) {
        own_ = GetProcessWindowStation();
        station_ = CreateWindowStationW(as_wchar(name_), 0, WINSTA_ALL_ACCESS,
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

// A program started on `desktop` (the process's own when empty); ended when
// dropped if it still runs.
class OnDesktop {
public:
    OnDesktop(const std::u16string& command_line, const std::u16string& desktop) {
        std::u16string line = command_line, desk = desktop;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        if (!desk.empty()) si.lpDesktop = reinterpret_cast<wchar_t*>(desk.data());
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &si, &pi))
            return;
        UniqueKernelHandle thread(pi.hThread);
        process_.reset(pi.hProcess);
    }
    // Its exit code, or nothing when it did not end within `ms` (it is ended then).
    std::optional<DWORD> finish(DWORD ms) {
        DWORD exit_code = 0;
        if (!process_) return std::nullopt;
        if (WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0 && GetExitCodeProcess(process_.get(), &exit_code))
            return exit_code;
        TerminateProcess(process_.get(), 99);
        return std::nullopt;
    }

private:
    UniqueKernelHandle process_;
};

std::optional<DWORD> run_on_desktop(const std::u16string& command_line, const std::u16string& desktop, DWORD ms) {
    return OnDesktop(command_line, desktop).finish(ms);
}

// The records of the updater's log that names `code_path` in its first
// record, without their time stamps.
std::optional<Lines> updater_log_for(const std::u16string& code_path) {
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    std::u16string folder(reinterpret_cast<const char16_t*>(temp), n);
    std::optional<Lines> records;
    for (const std::u16string& name : log_names(folder)) {
        auto bytes = read_file(folder + name);
        if (!bytes || bytes->find("INFO Starting: " + utf16_to_utf8_lossy(code_path) + ", ") == std::string::npos)
            continue;
        records.emplace();
        std::size_t start = 0;
        for (std::size_t end; (end = bytes->find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = bytes->substr(start, end - start);
            records->push_back(line.size() > 20 ? line.substr(20) : line);  // "Apr 16 09:26:54.123 "
        }
    }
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

    CapturedLog rec;
    RetryHooks hooks = message_box_retry_hooks(rec.log(), run_attendance(false));
    const std::string prompt = format_retry_prompt("Opening file handle: C:\\App\\a.dll", Error::other("held"));
    EXPECT_EQ(hooks.prompt(prompt), MessageBoxAnswer::Cancel);
    show_failure_report("C:\\Temp\\quorvane-updater-1.log", &rec.log());
    // Without a log, the same answers.
    EXPECT_EQ(message_box_retry_hooks().prompt(prompt), MessageBoxAnswer::Cancel);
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
    EXPECT_EQ(*records, (Lines{"INFO Starting: " + utf16_to_utf8_lossy(missing) + ", true",
                               "ERRO Bad arguments: Code path doesn't seem to exist: " + utf16_to_utf8_lossy(missing),
                               "INFO No one can see the report (no interactive desktop): answered OK"}));

    EXPECT_EQ(run_on_desktop(updater(u"--retry-simulation"), station.desktop(), 30000), 0u);
    EXPECT_EQ(run_on_desktop(updater(u"--error x"), station.desktop(), 30000), 0u);
}

// One run of the shipped updater on an application folder of its own whose
// application is a running windowed stand-in, with the updater's log in a
// temporary folder of the run's own.
struct InUseRun {
    explicit InUseRun(const std::u16string& exe) : app(exe) {}
    // Starts the stand-in `mode` from the code path, spelled `started_as`
    // (the code path when empty).
    std::optional<ChildProcess> start_app(const std::u16string& mode, const std::u16string& started_as = {}) {
        if (!copied && !(copied = copy_to(tool(QV_WINDOWED_EXE), app.code_path))) return std::nullopt;
        return start_windowed(started_as.empty() ? app.code_path : started_as, mode, 600000, 5);
    }
    void start(const std::u16string& flags_before, const std::u16string& flags_after, const std::u16string& desktop) {
        before = app.tree();
        TempFolderOverride override_temp(temp.path());
        updater.emplace(quote_argument(wine_path(QV_UPDATER_EXE)) + u" " + flags_before +
                            quote_argument(app.code_path) + u" true" + flags_after,
                        desktop);
    }
    void finish() {
        exit_code = updater->finish(90000);
        auto logs = log_names(temp.path() + u"\\");
        if (logs.size() == 1) log = log_lines(read_file(temp.path() + u"\\" + *logs.begin()).value_or(""));
    }
    std::string name() const { return utf16_to_utf8_lossy(*file_name(app.code_path)); }

    AppFolder app;
    bool copied = false;  // the stand-in is the code path's file
    ScopedTempDir temp;
    Tree before;
    std::optional<OnDesktop> updater;
    std::optional<DWORD> exit_code;
    Lines log;
};

std::u16string exe(const char16_t* what) {
    return u"Qv" + utf8_to_utf16_lossy(std::to_string(GetCurrentProcessId())) + what + u".exe";
}

// The records an update ends with when it stopped at a copy no one could be
// asked to close: nothing touched, the error, the report no one sees.
Lines stopped_in_use(const std::string& name, const std::string& why) {
    return {"INFO Nothing was touched: " + name + " keeps running, and its user's work with it",
            "ERRO " + name + " is running and no one could be asked to close it " + why,
            "INFO No one can see the report " + why + ": answered OK"};
}

Lines last(const Lines& log, std::size_t n) {
    return log.size() < n ? log : Lines(log.end() - static_cast<std::ptrdiff_t>(n), log.end());
}

// The three cases of a running application, and --force-close, with the
// real updater; side by side, as each waits out its 60 checks (30 s).
//   interactive, --unattended: a copy that keeps its window is not ended, the
//     update stops touching nothing (exit 2); a copy without one is ended;
//   no interactive desktop (the updater in a window station no one sees):
//     no copy's window can be seen, none is ended, exit 2;
//   --force-close: a copy that keeps its window is ended after the wait;
//   a copy started by another spelling of the code path (Wine's Z: drive, or
//     another letter case) is asked to close and ended like the others.
TEST(Unattended, RunningCopiesAreEndedOnlyWhereTheRulesAllow) {
    HiddenStation station;
    ASSERT_TRUE(station.ready());
    InUseRun keeps_window(exe(u"b")), windowless(exe(u"w")), no_desktop(exe(u"c")),
        no_desktop_windowless(exe(u"d")), forced(exe(u"f")), spelled(exe(u"z"));

    auto keeps_window_app = keeps_window.start_app(u"ignores");
    auto windowless_app = windowless.start_app(u"windowless");
    auto no_desktop_app = no_desktop.start_app(u"closes");
    auto no_desktop_windowless_app = no_desktop_windowless.start_app(u"windowless");
    auto forced_app = forced.start_app(u"ignores");
    const std::u16string z_drive = z_drive_spelling(spelled.app.code_path);
    ASSERT_TRUE(z_drive.starts_with(u"Z:\\"));
    auto spelled_z = spelled.start_app(u"closes", z_drive);
    auto spelled_case = spelled.start_app(u"windowless", with_upper_case_name(with_lower_case_folder(
                                                                spelled.app.code_path)));
    ASSERT_TRUE(keeps_window_app && windowless_app && no_desktop_app && no_desktop_windowless_app && forced_app);
    ASSERT_TRUE(spelled_z) << utf16_to_utf8_lossy(z_drive);
    ASSERT_TRUE(spelled_case);

    keeps_window.start(u"", u" --unattended", u"");
    windowless.start(u"--unattended ", u"", u"");
    no_desktop.start(u"", u"", station.desktop());
    no_desktop_windowless.start(u"", u"", station.desktop());
    forced.start(u"--force-close ", u"", u"");
    spelled.start(u"", u"", u"");
    for (InUseRun* run : {&keeps_window, &windowless, &no_desktop, &no_desktop_windowless, &forced, &spelled})
        run->finish();

    // Stopped, nothing touched, every copy still running.
    EXPECT_EQ(keeps_window.exit_code, 2u);
    EXPECT_TRUE(keeps_window_app->running());
    EXPECT_EQ(keeps_window.app.tree(), keeps_window.before);
    EXPECT_EQ(last(keeps_window.log, 3), stopped_in_use(keeps_window.name(), "(unattended run)"));
    EXPECT_EQ(count(keeps_window.log, "INFO Asked " + keeps_window.name() + " to close: WM_CLOSE posted to 1 windows"),
              1u);
    for (InUseRun* run : {&no_desktop, &no_desktop_windowless}) {
        EXPECT_EQ(run->exit_code, 2u) << run->name();
        EXPECT_EQ(run->app.tree(), run->before) << run->name();
        EXPECT_EQ(last(run->log, 3), stopped_in_use(run->name(), "(no interactive desktop)"));
        EXPECT_EQ(count(run->log, "INFO Asked " + run->name() + " to close: WM_CLOSE posted to 0 windows"), 1u)
            << "its windows are on a desktop the updater does not see";
    }
    EXPECT_TRUE(no_desktop_app->running()) << "it would have ended with 5 on a close request";
    EXPECT_TRUE(no_desktop_windowless_app->running());

    // Ended, updated.
    EXPECT_EQ(windowless_app->wait(10000), 0u) << "ended by the updater (by itself it would end with 5)";
    EXPECT_EQ(forced_app->wait(10000), 0u);
    EXPECT_EQ(spelled_z->wait(10000), 5u) << "asked to close, it ended by itself";
    EXPECT_EQ(spelled_case->wait(10000), 0u);
    for (InUseRun* run : {&windowless, &forced, &spelled}) {
        EXPECT_EQ(run->exit_code, 0u) << run->name() << ": " << (run->log.empty() ? "" : run->log.back());
        EXPECT_EQ(run->app.tree_without_log(), run->app.expected_after()) << run->name();
        ASSERT_FALSE(run->log.empty());
        EXPECT_EQ(run->log.back(), "INFO Update was successful!");
        EXPECT_EQ(count(run->log, "INFO The user answered Cancel"), 0u);
    }
    EXPECT_EQ(count(spelled.log, "INFO Asked " + spelled.name() + " to close: WM_CLOSE posted to 1 windows"), 1u);
}

} // namespace
