// The least a program can do for the file work of an update, as the yardstick
// of scripts/bench-update.sh (a benchmark tool, never shipped):
//   plain_update.exe APP_FOLDER
// deletes every file and folder of the old installation by name (keeping "_",
// "tools" and the top-level names beginning with "unins", as the updater
// does), moves every entry of "_" up and removes "_". One system call per
// item, no retries, no log. Prints "file work ms N", the time up to the
// removal of "_". Exit 0, or 1 naming the first call that failed.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool kept(const wchar_t* name) {
    return std::wcscmp(name, L"_") == 0 || std::wcscmp(name, L"tools") == 0 ||
           std::wcsncmp(name, L"unins", 5) == 0;
}

bool dot(const wchar_t* name) { return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0; }

bool failed(const char* what, const std::wstring& path) {
    std::fprintf(stderr, "plain_update: %s %ls: error %lu\n", what, path.c_str(), GetLastError());
    return false;
}

template <typename F> bool for_each_entry(const std::wstring& folder, F f) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return failed("listing", folder);
    bool ok = true;
    do {
        if (!dot(data.cFileName)) ok = f(data);
    } while (ok && FindNextFileW(find, &data));
    FindClose(find);
    return ok;
}

bool delete_tree(const std::wstring& folder, bool top_level) {
    bool ok = for_each_entry(folder, [&](const WIN32_FIND_DATAW& entry) {
        if (top_level && kept(entry.cFileName)) return true;
        std::wstring path = folder + L"\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return delete_tree(path, false);
        return DeleteFileW(path.c_str()) ? true : failed("deleting", path);
    });
    if (!ok || top_level) return ok;
    return RemoveDirectoryW(folder.c_str()) ? true : failed("removing", folder);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: plain_update.exe APP_FOLDER\n", stderr);
        return 2;
    }
    std::wstring app = std::wstring(L"\\\\?\\") + argv[1];
    std::wstring update = app + L"\\_";
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!delete_tree(app, true)) return 1;
    bool moved = for_each_entry(update, [&](const WIN32_FIND_DATAW& entry) {
        std::wstring from = update + L"\\" + entry.cFileName;
        std::wstring to = app + L"\\" + entry.cFileName;
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? true : failed("moving", from);
    });
    if (!moved) return 1;
    // The stretch the benchmark compares with the updater's file work, which
    // it reads from the log: up to the removal of the emptied "_".
    QueryPerformanceCounter(&end);
    std::printf("file work ms %lld\n", (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart);
    return RemoveDirectoryW(update.c_str()) ? 0 : (failed("removing", update), 1);
}
