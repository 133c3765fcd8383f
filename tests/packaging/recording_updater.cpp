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

namespace {

std::string utf8_of(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

bool write_all(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return 4;
    std::wstring path = std::wstring(temp, n) + L"qv-recorded-arguments.txt";
    std::string text;
    for (int i = 1; i < argc; ++i) text += utf8_of(argv[i]) + "\n";
    text += "\n";
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    bool ok = write_all(file, text);
    CloseHandle(file);
    if (!ok) return 4;

    if (argc == 3 && std::wstring(argv[1]) == L"--check-folder") {
        wchar_t reason[1024] = {};
        n = GetEnvironmentVariableW(L"QV_CHECK_REFUSAL", reason, 1024);
        if (n == 0 || n >= 1024) return 0;
        write_all(GetStdHandle(STD_OUTPUT_HANDLE), utf8_of(reason) + "\r\n");
        return 3;
    }
    return 0;
}
