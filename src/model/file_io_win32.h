// The system calls under replace_file, as a seam: tests put stand-ins here
// that fail the way Windows can fail and Wine cannot.
#pragma once

#include <windows.h>

struct ReplaceCalls {
    BOOL(WINAPI* move_file_ex)(LPCWSTR from, LPCWSTR to, DWORD flags);
    BOOL(WINAPI* replace_file)(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                               LPVOID reserved);
};

// MoveFileExW and ReplaceFileW unless a test has put others here.
ReplaceCalls& replace_calls();
