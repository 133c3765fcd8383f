// Before the application folder is touched: wait for running copies of the
// application to exit, then end those that stayed, and end the adb tool that
// the application runs from its own folder. A process of the same name in
// another folder is waited for but never ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "base/product.h"
#include "base/retry.h"
#include "base/update_steps.h"
#include "process/processes.h"

inline constexpr std::uint32_t WAIT_CHECK_LIMIT = 60;
inline constexpr std::uint32_t WAIT_PAUSE_MS = 500;

// The system calls the policy needs, replaceable so that the policy's long
// series (a minute of pauses, prompts) can be run without real processes.
struct ProcessControl {
    std::function<Result<std::vector<ProcessEntry>>()> list;
    std::function<Result<void>(const Log&, const ProcessEntry&, const std::u16string&)> kill_if_found;
    // The pause between two checks of the waiting phase: up to `milliseconds`,
    // cut short once every process of `pids` has exited.
    std::function<void(const std::vector<std::uint32_t>& pids, std::uint32_t milliseconds)> wait_for_exit;
    // For the close request: a listed process's executable, and WM_CLOSE to
    // its main windows (returns how many got it).
    std::function<Result<std::u16string>(std::uint32_t pid)> executable_path;
    std::function<std::size_t(std::uint32_t pid)> post_close;
    // Whether a process still shows a main window, once the checks are over.
    std::function<bool(std::uint32_t pid)> has_main_window;
};

// The retry prompt for a copy that was asked to close and still shows its
// window after the checks: it may be waiting for the user to save their work.
// `name` is the process name.
std::string close_wait_action_text(const std::string& name);
Error close_wait_error(const std::string& name);

// list_processes, kill_process_if_found, wait_for_processes_to_exit,
// executable_path_of, post_close_to_windows and has_main_window (Windows).
ProcessControl system_process_control();

// The file name that the process list is searched for, as text.
Result<std::string> process_name_of(const std::u16string& executable_path);

// Up to 60 checks at most 500 ms apart while a process of that file name runs
// anywhere (the pause ends early once the listed copies have exited), then
// the kill phase. Blocks for as long as it waits or prompts.
// When the first check finds a copy, every copy whose executable is
// `executable_path` is asked once to close (WM_CLOSE to its main windows), as
// a user closing its window would: a windowed application gets to save and
// exit by itself instead of waiting out the checks and being ended. One that
// was asked and still shows a main window after the last check may be
// waiting for its user (a "save the changes?" box): it is not ended unasked.
// The retry prompt says so; Retry gives another round of up to 60 checks,
// any other answer goes on to the kill phase.
Result<void> wait_and_kill_processes(const Log& log, const std::u16string& executable_path,
                                     const RetryHooks& hooks, const ProcessControl& control);
// The kill phase alone: ends every copy at `executable_path`, retried through
// retry_operation with the Retry/Cancel prompt after 11 failed attempts.
Result<void> kill_conflicting_processes(const Log& log, const std::u16string& executable_path,
                                        const RetryHooks& hooks, const ProcessControl& control);

// The same with the system's processes and pauses (Windows).
Result<void> wait_and_kill_processes(const Log& log, const std::u16string& executable_path, const RetryHooks& hooks);
Result<void> kill_conflicting_processes(const Log& log, const std::u16string& executable_path,
                                        const RetryHooks& hooks);
