// Takes the updater's place in an installer to show how Setup reports an
// update that did not finish. It changes nothing in the application folder.
// Its folder check ("--check-folder FOLDER") accepts every folder (exit 0).
// An update writes a log where the updater writes its own,
// %TEMP%\<base>-<seconds since 1970>.log, <base> being this program's own
// file name without ".exe" (the installer names it after the InternalName
// of its version information), whose records stop before the last one of a
// finished update ("Update was successful!"), and exits with the code that
// the environment variable QV_STANDIN_EXIT_CODE gives: 0 (the default) as
// an updater ended from outside under Wine, 1 as one that failed, 2 as one
// that found the application running with no one to ask.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "base/unique_handle.h"
#include "base/write_all_win32.h"

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"--check-folder") return 0;
    wchar_t code_text[16] = {};
    DWORD n = GetEnvironmentVariableW(L"QV_STANDIN_EXIT_CODE", code_text, 16);
    int code = n > 0 && n < 16 ? static_cast<int>(std::wcstol(code_text, nullptr, 10)) : 0;

    wchar_t own[MAX_PATH + 1];
    n = GetModuleFileNameW(nullptr, own, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return 4;
    std::wstring base(own, n);
    base = base.substr(base.find_last_of(L'\\') + 1);
    base = base.substr(0, base.size() - 4);

    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    unsigned long long seconds = ticks / 10000000ULL - 11644473600ULL;
    wchar_t temp[MAX_PATH + 1];
    n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return 4;
    std::wstring path = std::wstring(temp, n) + base + L"-" + std::to_wstring(seconds) + L".log";

    std::string text =
        "Jan 01 00:00:00.000 INFO Starting update, silent = true\r\n"
        "Jan 01 00:00:00.001 INFO Checking for running Quorvane.exe processes\r\n";
    if (code != 0) text += "Jan 01 00:00:00.002 ERRO The stand-in updater fails as asked\r\n";
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 4;
    return write_all_bytes(file.get(), text) && file.close() ? code : 4;
}
