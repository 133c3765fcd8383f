// The system calls that take the uninstall log's paths, as a table: the
// program uses the system's own; a test puts a recording layer in between to
// see which paths reach the system, or stand-ins that fail the way Windows
// can fail and Wine cannot, or that record the order of the calls (Windows
// only).
#pragma once

#include <windows.h>

struct LogFileCalls {
    decltype(&::CreateFileW) create_file = &::CreateFileW;
    decltype(&::MoveFileExW) move_file = &::MoveFileExW;
    decltype(&::ReplaceFileW) replace_file = &::ReplaceFileW;
    decltype(&::DeleteFileW) delete_file = &::DeleteFileW;
    decltype(&::FlushFileBuffers) flush_file = &::FlushFileBuffers;
};

// The calls in use: the system's unless a test has put others here.
LogFileCalls& log_file_calls();
