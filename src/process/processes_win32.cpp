#include "process/processes.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/os_error.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "base/win_path.h"

namespace {

// The longest path the system takes, with its terminating zero.
constexpr DWORD LONGEST_PATH = 32768;

const char16_t* units(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }

// The image name the system recorded when the process was created, in its
// Win32 form; empty when it cannot be had. The buffer grows up to the
// longest path the system takes.
std::u16string image_name(HANDLE process) {
    for (DWORD capacity = MAX_PATH; capacity <= LONGEST_PATH; capacity *= 2) {
        std::vector<wchar_t> buffer(capacity, 0);
        DWORD size = capacity;
        if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) return std::u16string(u16(buffer.data(), size));
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
    return {};
}

} // namespace

Result<std::u16string> process_executable_path(void* process) {
    // A path that does not fit is cut to the buffer and still reported as a
    // success; so the buffer takes the longest path there is, and a full
    // buffer counts as a failure.
    std::vector<wchar_t> buffer(LONGEST_PATH, 0);
    DWORD count = GetModuleFileNameExW(process, nullptr, buffer.data(), LONGEST_PATH);
    if (count != 0 && count < LONGEST_PATH - 1) return std::u16string(u16(buffer.data(), count));
    if (count != 0) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    // Read the module list's failure before any other call can replace it:
    // it is the one reported when the image name cannot be had either.
    Error module_error = error_with_os_text("Failed to get process file name: ");
    // From this 32-bit program the module list of a 64-bit process cannot be
    // read, nor that of a process that has not started running; the image
    // name is kept by the system itself and needs only limited query access.
    std::u16string image = image_name(process);
    if (image.empty()) return fail(std::move(module_error));
    return image;
}

Result<std::vector<ProcessEntry>> list_processes() {
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return fail(Error::other("Could not create process snapshot"));

#ifndef _WIN64
    static_assert(sizeof(PROCESSENTRY32W) == 556);
#endif
    PROCESSENTRY32W record{};
    record.dwSize = sizeof(record);
    if (!Process32FirstW(snapshot.get(), &record)) return fail(Error::other("Could not get first process data"));
    std::vector<ProcessEntry> list;
    do {
        auto name = wide_to_string(units(record.szExeFile), MAX_PATH);
        if (!name) return fail(name.error());
        list.push_back({std::move(*name), record.th32ProcessID});
    } while (Process32NextW(snapshot.get(), &record));
    return list;
}

Result<std::u16string> executable_path_of(std::uint32_t pid) {
    UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    // Limited access is enough for the image name.
    if (!process) process.reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return fail(error_with_os_text("Failed to open process: "));
    return process_executable_path(process.get());
}

namespace {

// What a user sees as the application: a visible top-level window without an
// owner (dialogs and tool windows have one).
bool is_main_window_of(HWND window, DWORD pid) {
    DWORD owner_pid = 0;
    GetWindowThreadProcessId(window, &owner_pid);
    return owner_pid == pid && IsWindowVisible(window) && !GetWindow(window, GW_OWNER);
}

struct WindowSearch {
    DWORD pid;
    bool post_close;
    std::size_t found;
};

BOOL CALLBACK visit_main_window(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    if (!is_main_window_of(window, search->pid)) return TRUE;
    if (!search->post_close) {
        ++search->found;
        return FALSE;
    }
    if (PostMessageW(window, WM_CLOSE, 0, 0)) ++search->found;
    return TRUE;
}

std::size_t visit_main_windows(std::uint32_t pid, bool post_close) {
    WindowSearch search{pid, post_close, 0};
    EnumWindows(visit_main_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

std::size_t post_close_to_windows(std::uint32_t pid) { return visit_main_windows(pid, true); }

bool has_main_window(std::uint32_t pid) { return visit_main_windows(pid, false) > 0; }

bool wait_for_processes_to_exit(const std::vector<std::uint32_t>& pids, std::uint32_t timeout_ms) {
    std::vector<UniqueKernelHandle> processes;
    bool unwaitable = false;
    for (std::uint32_t pid : pids) {
        UniqueKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
        if (process) processes.push_back(std::move(process));
        // A process that is gone has nothing to wait for; one that refuses
        // the access (another user's, say) cannot be waited on.
        else if (GetLastError() != ERROR_INVALID_PARAMETER) unwaitable = true;
    }
    if (unwaitable) {
        Sleep(timeout_ms);
        return false;
    }
    // One wait takes at most MAXIMUM_WAIT_OBJECTS handles; the groups share
    // one deadline.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (std::size_t first = 0; first < processes.size(); first += MAXIMUM_WAIT_OBJECTS) {
        std::vector<HANDLE> group;
        for (std::size_t i = first; i < std::min(processes.size(), first + MAXIMUM_WAIT_OBJECTS); ++i)
            group.push_back(processes[i].get());
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(group.size()), group.data(), TRUE, left);
        if (waited >= WAIT_OBJECT_0 + group.size()) {
            if (waited == WAIT_FAILED) Sleep(left);  // the pause is kept all the same
            return false;
        }
    }
    return true;
}

Result<void> kill_process_if_found(const Log& log, const ProcessEntry& entry, const std::u16string& target_path) {
    log.info("Kill process if found: " + std::to_string(entry.pid) + ", " + entry.name);
    UniqueKernelHandle process(
        OpenProcess(PROCESS_TERMINATE | PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, entry.pid));
    if (!process) return fail(error_with_os_text("Failed to open process: "));

    auto path = process_executable_path(process.get());
    if (!path) return fail(path.error());
    // Compared as the system gave it, in UTF-16; a path that is not valid
    // Unicode fails as its conversion to text would.
    if (!is_valid_utf16(*path)) return fail(Error::other("Could not convert from utf16"));
    if (!same_path(*path, target_path)) return {};

    log.info("Found " + entry.name + " running, pid " + std::to_string(entry.pid) + ", attempting to kill...");
    if (!TerminateProcess(process.get(), 0)) return fail(Error::other("Failed to kill process"));
    log.info("Successfully killed " + entry.name + ", pid " + std::to_string(entry.pid));
    return {};
}
