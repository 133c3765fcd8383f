// The system calls under open_log, as a table: the program uses the system's
// own; a test puts stand-ins here that refuse a name the way Windows can, or
// that give the temporary folder of a system Wine does not model (Windows only).
#pragma once

#include <windows.h>

using TempPathCall = DWORD(WINAPI*)(DWORD size, LPWSTR buffer);

struct OpenLogCalls {
    decltype(&::CreateFileW) create_file = &::CreateFileW;
    TempPathCall temp_path = &::GetTempPathW;
    // GetTempPath2W, where the system has it (newer Windows 10 and 11), else
    // null. To SYSTEM it gives C:\Windows\SystemTemp, which only SYSTEM can
    // write; GetTempPathW gives it C:\Windows\Temp, which every user can.
    TempPathCall temp_path2 = nullptr;
};

// The calls in use: the system's unless a test has put others here.
OpenLogCalls& open_log_calls();
