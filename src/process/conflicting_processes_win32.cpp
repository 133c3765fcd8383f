/*
 * Fills the policy's ProcessControl with the Win32 process functions and gives three of the
 * policy's functions overloads that build this table anew for each call.
 */
#include "process/conflicting_processes.h"

#include "base/scheduled_wait.h"

ProcessControl win32_process_control() {
    // The initializers must keep the order in which ProcessControl declares its fields. The wait's
    // result is dropped: wait_round lists the processes again after each pause.
    return {
        .list = list_processes,
        .executable_path = executable_path_of,
        .same_file = same_file,
        .terminate = terminate_process,
        .wait_for_exit = [](const std::vector<std::uint32_t>& pids,
                            std::uint32_t ms) { wait_for_processes_to_exit(pids, scheduled_wait_ms(ms)); },
        .post_close = post_close_to_windows,
        .has_main_window = has_main_window,
    };
}

Result<void> kill_process_if_found(const Log& log, const ProcessEntry& entry, const std::u16string& target_path) {
    // The added fourth argument selects the overload that does the work; without it this would
    // call itself.
    return kill_process_if_found(log, entry, target_path, win32_process_control());
}

Result<void> wait_and_kill_processes(const Log& log, const std::u16string& executable_path, const RetryHooks& hooks,
                                     const CloseRules& rules) {
    return wait_and_kill_processes(log, executable_path, hooks, win32_process_control(), rules);
}

Result<void> kill_conflicting_processes(const Log& log, const std::u16string& executable_path,
                                        const RetryHooks& hooks) {
    return kill_conflicting_processes(log, executable_path, hooks, win32_process_control());
}
