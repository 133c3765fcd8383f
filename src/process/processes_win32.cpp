#include "process/processes.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/long_path.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "base/win_path.h"

namespace {

// The longest path the system takes, with its terminating zero.
constexpr DWORD LONGEST_PATH = 32768;

const char16_t* units(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }

// Followed by the system's text, for either access a process is opened for.
constexpr const char* OPEN_PROCESS_FAILED = "Failed to open process: ";

} // namespace

Result<std::u16string> process_executable_path(void* process) {
    // The image name is kept by the system itself: it needs no access to the
    // process's memory (which another user's process refuses), and it is
    // there for a 64-bit process seen from this 32-bit program and for one
    // that has not started running. The buffer grows up to the longest path
    // the system takes.
    for (DWORD capacity = MAX_PATH;; capacity *= 2) {
        std::vector<wchar_t> buffer(capacity, 0);
        DWORD size = capacity;
        if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
            return std::u16string(as_char16(buffer.data(), size));
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || capacity >= LONGEST_PATH)
            return fail(message_with_last_os_text("Failed to get process file name: "));
    }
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
        ASSIGN_OR_RETURN(std::string name, wide_to_string(units(record.szExeFile), MAX_PATH));
        list.push_back({std::move(name), record.th32ProcessID});
    } while (Process32NextW(snapshot.get(), &record));
    return list;
}

Result<std::u16string> executable_path_of(std::uint32_t pid) {
    UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return fail(message_with_last_os_text(OPEN_PROCESS_FAILED));
    return process_executable_path(process.get());
}

Result<void> terminate_process(std::uint32_t pid, const std::u16string& judged_path) {
    // Termination is asked for only now, for a copy already judged to be the
    // target; limited query access comes with it to tell that the pid still
    // names that copy.
    UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return fail(message_with_last_os_text(OPEN_PROCESS_FAILED));
    if (auto now = process_executable_path(process.get()); now && *now != judged_path) return {};
    if (!TerminateProcess(process.get(), 0)) return fail(Error::other("Failed to kill process"));
    return {};
}

namespace {

struct FileIdentity {
    DWORD volume, high, low;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Opened for its attributes only, with every kind of sharing (delete among
// them), so that no running program nor the update is in the way.
std::optional<FileIdentity> file_identity(const std::u16string& path) {
    UniqueFile file(CreateFileW(as_wchar(extended_length_path(path_as_system_reads(path))), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

} // namespace

bool same_file(const std::u16string& a, const std::u16string& b) {
    auto first = file_identity(a);
    return first && first == file_identity(b);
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
