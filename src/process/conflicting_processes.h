// Before the application folder is touched: wait for running copies of the
// application to exit, then end those that stayed, and end the helper
// programs that the application runs from its own folder. A process of the
// same name in another folder is waited for but never ended, and a copy that
// may hold its user's unsaved work is never ended unasked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/attendance.h"
#include "base/error.h"
#include "base/log.h"
#include "base/product.h"
#include "base/retry.h"
#include "process/process_steps.h"
#include "process/processes.h"

inline constexpr std::uint32_t WAIT_CHECK_LIMIT = 60;
inline constexpr std::uint32_t WAIT_PAUSE_MS = 500;

// The system calls the policy needs, replaceable so that the policy's long
// series (a minute of pauses, prompts) can be run without real processes.
struct ProcessControl {
    std::function<Result<std::vector<ProcessEntry>>()> list;
    // A listed process's executable, read with the least access that gives it.
    std::function<Result<std::u16string>(std::uint32_t pid)> executable_path;
    // Whether two paths name one file (its identity, whatever the spelling).
    std::function<bool(const std::u16string& a, const std::u16string& b)> same_file;
    // Ends a process judged by `judged_path` to be a copy to end: the only
    // call that asks for the right to end it.
    std::function<Result<void>(std::uint32_t pid, const std::u16string& judged_path)> terminate;
    // The pause between two checks of the waiting phase: up to `milliseconds`,
    // cut short once every process of `pids` has exited.
    std::function<void(const std::vector<std::uint32_t>& pids, std::uint32_t milliseconds)> wait_for_exit;
    // WM_CLOSE to a process's main windows (returns how many got it).
    std::function<std::size_t(std::uint32_t pid)> post_close;
    // Whether a process still shows a main window, once the checks are over.
    std::function<bool(std::uint32_t pid)> has_main_window;
};

// What is done with a copy that stays after the close request and the wait.
// By default a copy whose window stays (its user may be saving) is put to
// the user; where no one can be asked, the update stops instead, touching
// nothing (Error::in_use), and where no interactive desktop exists no copy of
// the application is ended at all, since none of their windows can be seen.
// `force_close` (--force-close, a kiosk) ends every copy after the wait.
struct CloseRules {
    Attendance attendance = Attendance::Attended;
    bool force_close = false;
};

// The retry prompt for a copy that was asked to close and still shows its
// window after the checks: it may be waiting for the user to save their work.
// `name` is the process name.
std::string close_wait_action_text(const std::string& name);
Error close_wait_error(const std::string& name);
// The error of a copy that stays where no one could be asked to close it.
Error in_use_error(const std::string& name, Attendance attendance);

// The file name that the process list is searched for, as text.
Result<std::string> process_name_of(const std::u16string& executable_path);

// Whether a listed name is the process name: compared as the system
// compares file names, in any letter case.
bool is_process_name(std::string_view listed, std::string_view name);

// The waiting phase, then the kill phase; blocks while it waits or asks. The
// copies at `executable_path` are asked once to close; the wait lasts while a
// process of that name runs anywhere, up to WAIT_CHECK_LIMIT checks. The
// copies that stay are `rules`' (a Retry at the save prompt waits again).
Result<void> wait_and_kill_processes(const Log& log, const std::u16string& executable_path,
                                     const RetryHooks& hooks, const ProcessControl& control,
                                     const CloseRules& rules = {});
// A helper program at `executable_path`: one whose copy shows a main window
// gets the application's treatment (wait_and_kill_processes); one that shows
// none (adb) is ended at once, without waiting.
Result<void> end_helper_processes(const Log& log, const std::u16string& executable_path, const RetryHooks& hooks,
                                  const ProcessControl& control, const CloseRules& rules);
// The kill phase alone: ends every copy at `executable_path`, retried through
// retry_operation with the Retry/Cancel prompt after 11 failed attempts.
Result<void> kill_conflicting_processes(const Log& log, const std::u16string& executable_path,
                                        const RetryHooks& hooks, const ProcessControl& control);

// Ends `entry` when its executable is `target_path`: the same path (the path
// rule of same_path) or the same file; any other process is left alone and
// counts as success. Only a copy judged so is opened to be ended.
Result<void> kill_process_if_found(const Log& log, const ProcessEntry& entry, const std::u16string& target_path,
                                   const ProcessControl& control);

// The same with the system's processes, pauses, windows and files (Windows).
ProcessControl win32_process_control();
Result<void> kill_process_if_found(const Log& log, const ProcessEntry& entry, const std::u16string& target_path);
Result<void> wait_and_kill_processes(const Log& log, const std::u16string& executable_path, const RetryHooks& hooks,
                                     const CloseRules& rules = {});
Result<void> kill_conflicting_processes(const Log& log, const std::u16string& executable_path,
                                        const RetryHooks& hooks);
