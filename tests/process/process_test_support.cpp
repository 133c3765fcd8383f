/*
 * Puts copies of small helper programs at paths the tests choose, starts them, and holds them in
 * the states that listing, waiting and killing must cope with. Each start goes through the same
 * steps: copy the file, build a quoted command line, create the process, then poll until it can be
 * observed, so that a test does not race a process still coming up. HeldSleeper skips the polling
 * and keeps the handles from process creation, which is how it can still wait on and end a process
 * that others may not open. The remaining helpers build expected log records and alternative
 * spellings of a path.
 */
#include "process_test_support.h"

#include <psapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/text.h"

namespace {

bool copy_tool(const char* tool, const std::u16string& path) {
    std::u16string folder = path.substr(0, path.rfind(u'\\'));
    // FALSE lets an earlier copy be overwritten, so a test can start the same path again; the copy
    // fails while a process still runs from that file.
    return make_dirs(folder) && CopyFileW(as_wchar(wine_path(tool)), as_wchar(path), FALSE);
}

bool copy_sleeper(const std::u16string& path) { return copy_tool(QV_SLEEPER_EXE, path); }

struct WindowSearch {
    DWORD pid;
    bool found;
};

BOOL CALLBACK find_visible_window(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid && IsWindowVisible(window)) search->found = true;
    // Returning FALSE ends the enumeration at the first match.
    return !search->found;
}

bool wait_for_window(DWORD pid) {
    // At most 1000 rounds with 10 ms pauses, so about 10 seconds before giving up.
    for (int i = 0; i < 1000; ++i) {
        WindowSearch search{pid, false};
        EnumWindows(find_visible_window, reinterpret_cast<LPARAM>(&search));
        if (search.found) return true;
        Sleep(10);
    }
    return false;
}

// A process that has only just been created has no module list yet, and
// GetModuleFileNameExW fails on it: wait until it can be read.
bool wait_until_started(DWORD pid) {
    UniqueKernelHandle h(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!h) return false;
    wchar_t path[MAX_PATH];
    bool started = false;
    for (int i = 0; i < 500 && !started; ++i) {
        started = GetModuleFileNameExW(h.get(), nullptr, path, MAX_PATH) != 0;
        if (!started) Sleep(10);
    }
    return started;
}

} // namespace

std::u16string app_exe_name() {
    return u"Quorvane-" + utf8_to_utf16_lossy(std::to_string(GetCurrentProcessId())) + u".exe";
}
std::u16string adb_exe_name() { return u"adb-" + utf8_to_utf16_lossy(std::to_string(GetCurrentProcessId())) + u".exe"; }

std::optional<ChildProcess> start_sleeper(const std::u16string& path, DWORD ms, int exit_code) {
    if (!copy_sleeper(path)) return std::nullopt;
    auto child = ChildProcess::start(quote_argument(path) + u" " + utf8_to_utf16_lossy(std::to_string(ms)) + u" " +
                                     utf8_to_utf16_lossy(std::to_string(exit_code)));
    if (child && !wait_until_started(child->pid())) return std::nullopt;
    return child;
}

std::optional<ChildProcess> start_windowed(const std::u16string& path, const std::u16string& mode, DWORD ms,
                                           int exit_code) {
    // An existing file is not copied again, because the image of a running process cannot be
    // overwritten and a second instance could then not be started.
    if (!exists(path) && !copy_tool(QV_WINDOWED_EXE, path)) return std::nullopt;
    auto child =
        ChildProcess::start(quote_argument(path) + u" " + mode + u" " + utf8_to_utf16_lossy(std::to_string(ms)) + u" " +
                            utf8_to_utf16_lossy(std::to_string(exit_code)));
    if (child && !wait_until_started(child->pid())) return std::nullopt;
    // A windowless copy would never pass this wait and would be reported as a failed start.
    if (child && mode != u"windowless" && !wait_for_window(child->pid())) return std::nullopt;
    return child;
}

std::optional<HeldSleeper> HeldSleeper::start(const std::u16string& path, DWORD flags, const wchar_t* security) {
    if (!copy_sleeper(path)) return std::nullopt;
    std::u16string line = quote_argument(path) + u" 120000";
    // CreateProcessW may write into its command line, so it gets a mutable, null-terminated
    // buffer.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, FALSE};
    if (security &&
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(security, SDDL_REVISION_1,
                                                              &attributes.lpSecurityDescriptor, nullptr))
        return std::nullopt;
    // ConvertStringSecurityDescriptorToSecurityDescriptorW allocates the descriptor, and it must
    // stay valid until CreateProcessW has used it. Without a security string the pointer is null.
    UniqueLocal descriptor(attributes.lpSecurityDescriptor);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, buffer.data(), security ? &attributes : nullptr, nullptr, FALSE, flags, nullptr,
                        nullptr, &si, &pi))
        return std::nullopt;
    // There is no wait_until_started here: a suspended process has no module list to read, and a
    // guarded one refuses the access that check asks for.
    HeldSleeper s;
    s.process_.reset(pi.hProcess);
    s.thread_.reset(pi.hThread);
    s.pid_ = pi.dwProcessId;
    return s;
}

std::optional<HeldSleeper> HeldSleeper::suspended(const std::u16string& path) {
    return start(path, CREATE_SUSPENDED, nullptr);
}

std::optional<HeldSleeper> HeldSleeper::guarded(const std::u16string& path) {
    // Everyone may query limited information (so it is listed and its image
    // name can be read) and nothing else; our own handle from CreateProcess
    // keeps full access.
    return start(path, 0, L"D:(A;;0x1000;;;WD)");
}

std::optional<DWORD> HeldSleeper::wait(DWORD ms) const {
    DWORD code = 0;
    // A time-out and a failed call both give nullopt; with 0 ms this is a plain poll.
    if (WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0 || !GetExitCodeProcess(process_.get(), &code))
        return std::nullopt;
    return code;
}

HeldSleeper::~HeldSleeper() {
    if (!process_) return;
    // Has no effect on a process that has already exited, which keeps its own exit code.
    TerminateProcess(process_.get(), 1);
    // Termination is asynchronous; waiting lets the process release its executable before the
    // test's temporary folder is removed.
    WaitForSingleObject(process_.get(), 5000);
}

std::vector<std::string> killed(const std::string& name, DWORD pid) {
    std::string p = std::to_string(pid);
    return {"INFO Kill process if found: " + p + ", " + name,
            "INFO Found " + name + " running, pid " + p + ", attempting to kill...",
            "INFO Successfully killed " + name + ", pid " + p};
}

std::u16string with_lower_case_folder(const std::u16string& file_path) {
    std::u16string out = file_path;
    std::size_t end = out.rfind(u'\\');
    // For "C:\x\Y\a.exe", end is 6 and start is 5, so only "Y" changes.
    std::size_t start = out.rfind(u'\\', end - 1) + 1;
    for (std::size_t i = start; i < end; ++i)
        if (out[i] >= u'A' && out[i] <= u'Z') out[i] += 32;
    return out;
}

std::u16string z_drive_spelling(const std::u16string& path) {
    using UnixName = char* (*)(const wchar_t*);
    // Looked up at run time because only Wine's kernel32 exports it; elsewhere the result is an
    // empty string.
    auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name) return {};
    char* name = unix_name(as_wchar(path));
    if (!name) return {};
    std::u16string out = wine_path(name);
    // Wine allocates the name on the process heap, so it is freed there, after being copied into
    // out.
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

std::u16string with_upper_case_name(const std::u16string& file_path) {
    std::u16string out = file_path;
    // The extension changes too, while digits and hyphens stay. Without a backslash, npos + 1
    // wraps to 0 and the whole string is converted.
    for (std::size_t i = out.rfind(u'\\') + 1; i < out.size(); ++i)
        if (out[i] >= u'a' && out[i] <= u'z') out[i] -= 32;
    return out;
}
