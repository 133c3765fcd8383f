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

#include "win_test_support.h"

// "Quorvane-<pid of this test program>.exe" and "adb-<pid>.exe"
std::u16string app_exe_name();
std::u16string adb_exe_name();

// Copies sleeper.exe to `path` (its folders are made) and starts it from
// there: it sleeps `ms` and then exits with `exit_code` (never 0, the code
// that kill_process_if_found ends a process with). Returns once the copy's
// executable path can be read, as a copy that has run a while.
std::optional<ChildProcess> start_sleeper(const std::u16string& path, DWORD ms = 120000, int exit_code = 7);

// A sleeper copy started suspended: listed, openable, but its executable path
// cannot be read yet, so it cannot be matched or ended. Ended when dropped.
class SuspendedSleeper {
public:
    static std::optional<SuspendedSleeper> start(const std::u16string& path);
    SuspendedSleeper(SuspendedSleeper&& o) noexcept : process_(o.process_), thread_(o.thread_), pid_(o.pid_) {
        o.process_ = o.thread_ = nullptr;
    }
    SuspendedSleeper& operator=(SuspendedSleeper&&) = delete;
    ~SuspendedSleeper();
    DWORD pid() const { return pid_; }

private:
    SuspendedSleeper() = default;
    HANDLE process_ = nullptr, thread_ = nullptr;
    DWORD pid_ = 0;
};

// The system's text for `code` as last_os_error_text gives it (not trimmed).
std::string system_text(DWORD code);

// "C:\x\Y" -> "C:\x\y": the path with its last folder's name in lower case.
std::u16string with_lower_case_folder(const std::u16string& file_path);
