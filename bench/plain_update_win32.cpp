// The design's floor for the file work of an update, as the yardstick of
// scripts/bench-update.sh (a benchmark tool, never shipped):
//   plain_update.exe APP_FOLDER
// makes the design's own system calls in the design's order and nothing
// else: lists the old installation breadth-first (keeping "_", "tools" and
// the top-level names beginning with "unins", as the updater does), opens
// every old file for deletion with no sharing, marks every one, closes every
// one (which deletes them), removes the folders deepest first, renames every
// entry of "_" up and removes "_". No retries, no log, no window, no checks.
// Prints "file work ms N", the time up to the removal of "_". Exit 0, or 1
// naming the first call that failed.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/unique_handle.h"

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
    UniqueFind find(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return failed("listing", folder);
    bool ok = true;
    do {
        if (!dot(data.cFileName)) ok = f(data);
    } while (ok && FindNextFileW(find.get(), &data));
    return ok;
}

struct OldInstallation {
    std::vector<std::wstring> folders;  // breadth-first
    std::vector<std::pair<UniqueFile, std::wstring>> files;
};

bool collect(const std::wstring& app, OldInstallation& old) {
    std::vector<std::wstring> to_read{app};
    for (std::size_t i = 0; i < to_read.size(); ++i) {
        const std::wstring folder = to_read[i];
        bool ok = for_each_entry(folder, [&](const WIN32_FIND_DATAW& entry) {
            if (i == 0 && kept(entry.cFileName)) return true;
            std::wstring path = folder + L"\\" + entry.cFileName;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                to_read.push_back(path);
                old.folders.push_back(path);
                return true;
            }
            UniqueFile h(CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!h) return failed("opening", path);
            old.files.emplace_back(std::move(h), path);
            return true;
        });
        if (!ok) return false;
    }
    return true;
}

bool remove_old(OldInstallation& old) {
    for (const auto& [h, path] : old.files) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        if (!SetFileInformationByHandle(h.get(), FileDispositionInfo, &disposition, sizeof(disposition)))
            return failed("marking", path);
    }
    for (auto& [h, path] : old.files)
        if (!h.close()) return failed("closing", path);
    for (auto it = old.folders.rbegin(); it != old.folders.rend(); ++it)
        if (!RemoveDirectoryW(it->c_str())) return failed("removing", *it);
    return true;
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
    OldInstallation old;
    if (!collect(app, old) || !remove_old(old)) return 1;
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
