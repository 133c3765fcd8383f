// Stands in for the application (or its adb tool) in process tests: copied
// under the name a test needs, it runs for a while and exits with a code of
// its own, so a test can tell "ended by itself" (that code) from "killed".
//   sleeper.exe MILLISECONDS [EXIT_CODE]    (EXIT_CODE defaults to 7)
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    DWORD ms = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    int code = argc >= 3 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 7;
    Sleep(ms);
    return code;
}
