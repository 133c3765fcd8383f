// Copies of the sleeper tool standing in for the application in real
// process tests under Wine.
//
// Every test program names its copies after its own pid: the name is what the
// policy looks for, and tests of other modules run their own copies of the
// application and of adb.exe in the same Wine prefix at the same time.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "deadline.h"
#include "win_test_support.h"

// "Quorvane-<pid of this test program>.exe" and "adb-<pid>.exe"
std::u16string app_exe_name();
std::u16string adb_exe_name();

// Copies sleeper.exe to `path` (its folders are made) and starts it from
// there: it sleeps `ms` and then exits with `exit_code` (never 0, the code
// that kill_process_if_found ends a process with). Returns once the copy's
// executable path can be read, as a copy that has run a while.
std::optional<ChildProcess> start_sleeper(const std::u16string& path, DWORD ms = 120000, int exit_code = 7);

// The same with the windowed stand-in (tests/tools/windowed): `mode` is
// "closes" (exits with `exit_code` on WM_CLOSE to its main window),
// "ignores" (stays until `ms` have passed), "asks" (WM_CLOSE brings its own
// box, caption "Stand-in"; exits with `exit_code` once that is answered) or
// "windowless" (no window). A copy already at `path` (running, say) is
// started as it is. Returns once its main window is up, so a close request
// can reach it.
std::optional<ChildProcess> start_windowed(const std::u16string& path, const std::u16string& mode, DWORD ms = 120000,
                                           int exit_code = 5);

// A sleeper copy whose process this program holds with full access, ended
// when dropped if it still runs.
//   suspended: listed and openable, but it has not run, so its module list
//     cannot be read (only its image name can).
//   guarded: running, but its process object grants others only limited
//     query access, as the process of another user or a protected one does:
//     the listing shows it, opening it to read and end it is refused.
class HeldSleeper {
public:
    static std::optional<HeldSleeper> suspended(const std::u16string& path);
    static std::optional<HeldSleeper> guarded(const std::u16string& path);
    HeldSleeper(HeldSleeper&& o) noexcept = default;
    HeldSleeper& operator=(HeldSleeper&&) = delete;
    ~HeldSleeper();
    DWORD pid() const { return pid_; }
    // Its exit code once it has ended within `ms`; nothing while it runs.
    std::optional<DWORD> wait(DWORD ms) const;

private:
    HeldSleeper() = default;
    static std::optional<HeldSleeper> start(const std::u16string& path, DWORD flags, const wchar_t* security);
    UniqueKernelHandle process_, thread_;
    DWORD pid_ = 0;
};

// The three records of kill_process_if_found ending process `pid`.
std::vector<std::string> killed(const std::string& name, DWORD pid);

// "C:\x\Y" -> "C:\x\y": the path with its last folder's name in lower case.
std::u16string with_lower_case_folder(const std::u16string& file_path);

// The same file by Wine's Z: drive, the Unix root: "Z:\home\...\drive_c\..."
// (empty when Wine does not say).
std::u16string z_drive_spelling(const std::u16string& path);

// The path with its last name in upper case.
std::u16string with_upper_case_name(const std::u16string& file_path);
