// Takes the updater's place in an installer to show how Setup reports an
// update that did not finish. It changes nothing in the application folder:
// it writes a log where the updater writes its own,
// %TEMP%\quorvane-updater-<seconds since 1970>.log, whose records stop
// before the last one of a finished update ("Update was successful!"), and
// exits with the code that the environment variable QV_STANDIN_EXIT_CODE
// gives: 0 (the default) as an updater ended from outside under Wine, 1 as
// one that failed.
#include <windows.h>

#include <cstdlib>
#include <string>

int wmain(int, wchar_t**) {
    wchar_t code_text[16] = {};
    DWORD n = GetEnvironmentVariableW(L"QV_STANDIN_EXIT_CODE", code_text, 16);
    int code = n > 0 && n < 16 ? static_cast<int>(std::wcstol(code_text, nullptr, 10)) : 0;

    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    unsigned long long seconds = ticks / 10000000ULL - 11644473600ULL;
    wchar_t temp[MAX_PATH + 1];
    n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return 3;
    std::wstring path = std::wstring(temp, n) + L"quorvane-updater-" + std::to_wstring(seconds) + L".log";

    std::string text =
        "Jan 01 00:00:00.000 INFO Starting update, silent = true\r\n"
        "Jan 01 00:00:00.001 INFO Checking for running Quorvane.exe processes\r\n";
    if (code != 0) text += "Jan 01 00:00:00.002 ERRO The stand-in updater fails as asked\r\n";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size() ? code : 3;
}
