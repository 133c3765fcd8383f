// Takes the updater's place in an installer whose uninstall log must stay
// as the installer wrote it: it changes nothing and only records, as UTF-8
// appended to %TEMP%\qv-recorded-arguments.txt, the arguments of every run,
// one per line, each run ended by an empty line, so a test can see what the
// installer passes and in which order.
// Started as "--check-folder FOLDER" it answers as the updater's folder
// check does: exit 0 (the folder may be the application folder), or, when
// the environment variable QV_CHECK_REFUSAL holds a reason, that reason on
// standard output and exit 3. Any other run exits 0.
#include <windows.h>

#include <string>

#include "base/text.h"
#include "base/unique_handle.h"
#include "base/write_all_win32.h"

int wmain(int argc, wchar_t** argv) {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return 4;
    std::wstring path = std::wstring(temp, n) + L"qv-recorded-arguments.txt";
    std::string text;
    for (int i = 1; i < argc; ++i) text += utf16_to_utf8_lossy(argv[i]) + "\n";
    text += "\n";
    UniqueFile file(
        CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !write_all_bytes(file.get(), text) || !file.close()) return 4;

    if (argc == 3 && std::wstring(argv[1]) == L"--check-folder") {
        wchar_t reason[1024] = {};
        n = GetEnvironmentVariableW(L"QV_CHECK_REFUSAL", reason, 1024);
        if (n == 0 || n >= 1024) return 0;
        (void)write_all_bytes(GetStdHandle(STD_OUTPUT_HANDLE), utf16_to_utf8_lossy(reason) + "\r\n");
        return 3;
    }
    return 0;
}
