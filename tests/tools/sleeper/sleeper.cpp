// Stands in for the application (or its adb tool) in process tests: copied
// under the name a test needs, it runs for a while and exits with a code of
// its own, so a test can tell "ended by itself" (that code) from "killed".
//   sleeper.exe MILLISECONDS [EXIT_CODE [MODULE_PATH]]    (EXIT_CODE defaults to 7)
// With MODULE_PATH it records that path as its own main module's in the
// loader's list, which is what other processes read as its executable path:
// so a test can have a process whose path is longer than Wine lets a program
// be started from (it refuses any over MAX_PATH).
#include <windows.h>
#include <winternl.h>

#include <cwchar>

namespace {

void claim_module_path(const wchar_t* path) {
    static wchar_t buffer[32768];
    std::size_t n = wcslen(path);
    if (n >= 32767) return;
    wmemcpy(buffer, path, n + 1);
    PROCESS_BASIC_INFORMATION info{};
    if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof(info), nullptr) != 0)
        return;
    PEB* peb = info.PebBaseAddress;
    LIST_ENTRY* first = peb->Ldr->InMemoryOrderModuleList.Flink;
    auto* main_module = CONTAINING_RECORD(first, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
    main_module->FullDllName.Buffer = buffer;
    main_module->FullDllName.Length = static_cast<USHORT>(n * sizeof(wchar_t));
    main_module->FullDllName.MaximumLength = static_cast<USHORT>((n + 1) * sizeof(wchar_t));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    DWORD ms = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    int code = argc >= 3 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 7;
    if (argc >= 4) claim_module_path(argv[3]);
    Sleep(ms);
    return code;
}
