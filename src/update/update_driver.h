// The update mode's steps between opening and releasing the log: check both
// arguments and the application folder before anything is touched, take the
// folder's update lock, end the application and its adb tool, show the
// progress window, run the file-level update, and turn the outcome into the
// exit code. The calls behind the steps are passed in (DriverCalls), so that
// the order and the texts can be checked without a system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "update/app_folder_calls.h"

// What the driver's steps do on the system and in the other layers, as a
// table: the program passes the real calls, a test its own.
struct DriverCalls {
    // Reads the metadata of what the path names, following links.
    std::function<Result<std::uint32_t>(const std::u16string& path)> attributes;
    AppFolderCalls app_folder;
    // Takes the lock of that name for the rest of the run: false when another
    // process holds it.
    std::function<Result<bool>(const std::u16string& lock_name)> lock_update;
    std::function<Result<void>(const Log&, const std::u16string& code_path)> wait_and_kill_processes;
    // Ends a helper program (adb and the build's others), waiting for one
    // that shows a window as for the application.
    std::function<Result<void>(const Log&, const std::u16string& helper_path)> kill_conflicting_processes;
    std::function<Result<std::uint32_t>(bool hidden)> start_progress_window;
    std::function<void(std::uint32_t thread_id)> close_progress_window;
    std::function<Result<void>(const Log&, const std::u16string& code_path)> do_update;
    std::function<void(const std::string& log_file)> show_failure_report;
    // The report of an update that stopped because the application or a
    // helper runs and no one could be asked to close it (`reason`); the
    // failure report where it is not given.
    std::function<void(const std::string& log_file, const Error& reason)> show_in_use_report = {};
};

// The exit codes of the update mode.
inline constexpr int UPDATE_SUCCEEDED = 0;
inline constexpr int UPDATE_FAILED = 1;
// The application or a helper is running and no one could be asked to close
// it (--unattended, or no interactive desktop): nothing was touched, and a
// deployment tool may try again later.
inline constexpr int UPDATE_IN_USE = 2;

// The argument checks, in their order; each failure is an ArgumentError.
Result<void> check_code_path_is_absolute(const std::u16string& code_path);
// The application folder's rule: `folder` may be emptied by an update, as
// given and by every name the system resolves it to. Returns the name of the
// folder's update lock: after its identity, which every spelling shares, or
// where the system gives none after the first resolved name (the folder as
// given without one). The argument error names `shown_folder`.
Result<std::u16string> check_application_folder(const std::u16string& folder, const std::u16string& shown_folder,
                                                const AppFolderCalls& calls);
Result<bool> parse_silent_flag(const std::u16string& flag);

// `args`: entry 1 the code path, entry 2 the silent flag (at least three
// entries). Returns UPDATE_SUCCEEDED, UPDATE_FAILED after a reported
// failure, or UPDATE_IN_USE after an Error::in_use, reported as such.
int drive_update(const Log& log, const std::u16string& log_path, const std::vector<std::u16string>& args,
                 const DriverCalls& calls);

// Inside a catch block only: "Unexpected error: " and what the exception
// being handled says of itself.
std::string unexpected_error_text();

// What the user is told when the log itself cannot be created, so no update
// was tried: the path that could not be created (empty when not even the
// temporary folder is known) and the system's reason.
std::string log_unavailable_text(const std::u16string& failed_path, const Error& reason);
