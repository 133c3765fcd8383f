// The process primitives the conflicting-process policy rests on: listing the
// running processes, reading a process's executable with the least access
// that gives it, ending one, its windows, and whether two paths name one
// file. They keep no state between calls.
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

// The executable path of process `pid`, opened only for limited query
// access, which the system grants for another user's and an elevated
// process too: "Failed to open process: " or "Failed to get process file
// name: " with the system's text when it cannot be had (Windows).
Result<std::u16string> executable_path_of(std::uint32_t pid);

// Ends process `pid`, opened for that alone now. `judged_path` is the
// executable it was judged by: should the process read another one now (its
// pid passed to a new process meanwhile), it is left alone and counts as
// ended. "Failed to open process: " with the system's text, or "Failed to
// kill process" (Windows).
Result<void> terminate_process(std::uint32_t pid, const std::u16string& judged_path);

// Whether `a` and `b` name one file by its identity (volume serial number and
// file ID), whatever the spelling: another drive letter for the folder,
// another letter case, a short name. False when either cannot be opened
// (Windows).
bool same_file(const std::u16string& a, const std::u16string& b);

// Posts WM_CLOSE once to every main window of process `pid` (a visible
// top-level window that has no owner): what a user's click on a main window's
// close box asks. Returns how many windows it was posted to. Only windows of
// this process's desktop are seen (Windows).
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
// `process`, which needs only limited query access: the image name the system
// recorded for it, in its Win32 form and as long as it is. When it cannot be
// had: "Failed to get process file name: " with the system's text (Windows).
Result<std::u16string> process_executable_path(void* process);
