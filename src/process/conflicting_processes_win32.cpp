#include "process/conflicting_processes.h"

ProcessControl system_process_control() {
    return {
        .list = list_processes,
        .kill_if_found = kill_process_if_found,
        .wait_for_exit = [](const std::vector<std::uint32_t>& pids,
                            std::uint32_t ms) { wait_for_processes_to_exit(pids, ms); },
        .executable_path = executable_path_of,
        .post_close = post_close_to_windows,
        .has_main_window = has_main_window,
    };
}

Result<void> wait_and_kill_processes(const Log& log, const std::u16string& executable_path, const RetryHooks& hooks) {
    return wait_and_kill_processes(log, executable_path, hooks, system_process_control());
}

Result<void> kill_conflicting_processes(const Log& log, const std::u16string& executable_path,
                                        const RetryHooks& hooks) {
    return kill_conflicting_processes(log, executable_path, hooks, system_process_control());
}
