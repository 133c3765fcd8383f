#include "process/conflicting_processes.h"

#include <windows.h>

ProcessControl system_process_control() {
    return {
        .list = list_processes,
        .kill_if_found = kill_process_if_found,
        .pause = [](std::uint32_t ms) { Sleep(ms); },
        .executable_path = executable_path_of,
        .post_close = post_close_to_windows,
    };
}

Result<void> wait_and_kill_processes(const Log& log, const std::u16string& executable_path, const RetryHooks& hooks) {
    return wait_and_kill_processes(log, executable_path, hooks, system_process_control());
}

Result<void> kill_conflicting_processes(const Log& log, const std::u16string& executable_path,
                                        const RetryHooks& hooks) {
    return kill_conflicting_processes(log, executable_path, hooks, system_process_control());
}
