// The process primitives the conflicting-process policy rests on: listing the
// running processes, ending one when its executable is a given file, and the
// system's texts. They keep no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log.h"

struct ProcessEntry {
    std::string name;  // the executable's file name exactly as the system lists it
    std::uint32_t pid;

    friend bool operator==(const ProcessEntry&, const ProcessEntry&) = default;
};

// The running processes in the order the system reports them (Windows). One
// name that is not valid UTF-16 makes the whole listing fail.
Result<std::vector<ProcessEntry>> list_processes();

// Ends `entry` when its executable is `target_path` by the path rule (folder
// and file letter case count); any other process is left alone and counts as
// success. Does not wait for the process to disappear (Windows).
Result<void> kill_process_if_found(const Log& log, const ProcessEntry& entry, const std::u16string& target_path);

// The executable path of process `pid` (process_executable_path), opened
// only to read it (Windows).
Result<std::u16string> executable_path_of(std::uint32_t pid);

// Posts WM_CLOSE once to every main window of process `pid` (a visible
// top-level window that has no owner): what a user's click on a main window's
// close box asks. Returns how many windows it was posted to (Windows).
std::size_t post_close_to_windows(std::uint32_t pid);

// Whether process `pid` shows a main window, as post_close_to_windows finds
// them (Windows).
bool has_main_window(std::uint32_t pid);

// Blocks until every process of `pids` has exited or `timeout_ms` have
// passed; true when they all exited in time (a pid no longer running counts
// as exited). When one of them refuses to be waited on, it waits out the
// whole time-out and returns false (Windows).
bool wait_for_processes_to_exit(const std::vector<std::uint32_t>& pids, std::uint32_t timeout_ms);

// The full path of the executable of the process behind the process handle
// `process`: its main module's file name, or when the module list cannot be
// read (a 64-bit process seen from this 32-bit program, a process that has not
// run yet) the image name the system recorded for it. When both fail:
// "Failed to get process file name: " with the system's text for the first
// failure (Windows).
Result<std::u16string> process_executable_path(void* process);
