/*
 * Starts child programs, captures their output, and builds and clears the scratch folders and
 * links that tests work in. Cleanup hangs on destructors: a ChildProcess ends its program, a
 * ScopedTempDir deletes its tree, and UnixLinks removes its links, so the order in which a test
 * declares them matters. run_captured joins the first two by sending a child's streams to files in
 * a scratch folder and reading them back. UnixLinks collects shell commands as text, runs them
 * through run_process, and learns of their success from a marker file.
 */
#include "win_test_support.h"

#include <vector>

#include "base/text.h"
#include "base/unique_handle.h"

namespace {

UniqueFile open_for_child(const std::u16string& path) {
    // TRUE makes the handle inheritable; without it the child could not use the handle, even
    // though CreateProcessW is told to pass handles on.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    return UniqueFile(CreateFileW(as_wchar(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

} // namespace

std::u16string wine_path(const std::string& unix_path) {
    std::u16string out = u"Z:" + utf8_to_utf16_lossy(unix_path);
    for (auto& c : out)
        if (c == u'/') c = u'\\';
    return out;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
    if (this != &o) {
        // The old child is ended first: replacing the handle alone would leave that program
        // running with nothing to stop it.
        end();
        process_ = std::move(o.process_);
        pid_ = o.pid_;
    }
    return *this;
}

ChildProcess::~ChildProcess() { end(); }

void ChildProcess::end() {
    if (process_ && running()) {
        // TerminateProcess returns before the process is gone. The wait, at most 5 s, lets its
        // open files close before a caller deletes their folder.
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 5000);
    }
    process_.reset();
}

std::optional<ChildProcess> ChildProcess::start(const std::u16string& command_line,
                                                const std::u16string& stdout_file,
                                                const std::u16string& stderr_file) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // The child has its own copies of the streams; these close when the call is done.
    UniqueFile out = stdout_file.empty() ? UniqueFile() : open_for_child(stdout_file);
    UniqueFile err = stderr_file.empty() ? UniqueFile() : open_for_child(stderr_file);
    // STARTF_USESTDHANDLES applies to all three streams at once, so a stream that is not captured
    // must be given the parent's own handle.
    if (out || err) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = out ? out.get() : GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = err ? err.get() : GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets a writable copy with its own
    // terminating null.
    std::vector<wchar_t> line(command_line.begin(), command_line.end());
    line.push_back(0);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return std::nullopt;
    UniqueKernelHandle thread(pi.hThread);
    ChildProcess child;
    child.process_.reset(pi.hProcess);
    child.pid_ = pi.dwProcessId;
    return child;
}

std::optional<DWORD> ChildProcess::wait(DWORD timeout_ms) {
    if (WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

// A zero timeout only polls. Asking the handle rather than the exit code means a child that exits
// with 259 (STILL_ACTIVE) is not taken for a running one.
bool ChildProcess::running() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

std::optional<DWORD> run_process(const std::u16string& command_line, DWORD timeout_ms) {
    auto child = ChildProcess::start(command_line);
    if (!child) return std::nullopt;
    // On a timeout the child is dropped on return, which ends it.
    return child->wait(timeout_ms);
}

CapturedRun run_captured(const std::u16string& command_line, DWORD timeout_ms) {
    ScopedTempDir dir;
    std::u16string out = dir / u"out", err = dir / u"err";
    // Declared after dir and so destroyed before it: a child that outlives the timeout is ended
    // before the folder holding its output files is removed.
    auto child = ChildProcess::start(command_line, out, err);
    if (!child) return {};
    auto code = child->wait(timeout_ms);
    if (!code) return {};
    return {*code, read_file(out).value_or(""), read_file(err).value_or("")};
}

ScopedTempDir::ScopedTempDir() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::u16string base(reinterpret_cast<const char16_t*>(buffer), n);
    static unsigned counter = 0;
    // Only a name already taken is worth another try: any other failure (no
    // temporary folder) would repeat forever, so the folder is then missing
    // and the test fails at its first use.
    do {
        // GetTempPathW's result ends in a backslash, so the name follows directly. The process id
        // separates test programs running side by side, the counter the folders within one:
        // process 420 makes qvtest-420-1, then qvtest-420-2.
        path_ = base + u"qvtest-" + utf8_to_utf16_lossy(std::to_string(GetCurrentProcessId())) + u"-" +
                utf8_to_utf16_lossy(std::to_string(++counter));
    } while (!CreateDirectoryW(as_wchar(path_), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
}

ScopedTempDir::~ScopedTempDir() { remove_tree(path_); }

bool write_file(const std::u16string& path, const std::string& bytes) {
    UniqueFile h(CreateFileW(as_wchar(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size() && h.close();
}

std::optional<std::string> read_file(const std::u16string& path) {
    // Sharing everything lets a file be read while another program still has it open for writing.
    UniqueFile h(CreateFileW(as_wchar(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return std::nullopt;
    std::string out;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    return out;
}

bool make_dirs(const std::u16string& path) {
    // Starts behind the drive root: for C:\a\b, i = 4 makes C:\a and i = 6 makes C:\a\b. Folders
    // that already exist are passed over.
    for (std::size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\') {
            std::u16string part = path.substr(0, i);
            if (!CreateDirectoryW(as_wchar(part), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        }
    }
    return true;
}

bool exists(const std::u16string& path) { return GetFileAttributesW(as_wchar(path)) != INVALID_FILE_ATTRIBUTES; }

std::vector<FolderEntry> entries_in(const std::u16string& folder) {
    return read_folder(windows_file_system(), folder).value_or(std::vector<FolderEntry>{});
}

void remove_tree(const std::u16string& path) {
    for (const FolderEntry& entry : entries_in(path)) {
        std::u16string child = path + u"\\" + entry.name;
        if (entry.has_directory_attribute()) {
            remove_tree(child);
        } else {
            // DeleteFileW refuses a read-only file, so the attributes are reset first.
            SetFileAttributesW(as_wchar(child), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(as_wchar(child));
        }
    }
    RemoveDirectoryW(as_wchar(path));
}

std::u16string unix_path(const std::u16string& path) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!proc) return {};
    char* name = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(proc))(as_wchar(path));
    if (!name) return {};
    std::u16string out = utf8_to_utf16_lossy(name);
    // Wine allocates the name on the process heap and leaves freeing it to the caller, so it is
    // copied out before this.
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

namespace {

std::u16string shell_quoted(const std::u16string& text) { return u"'" + text + u"'"; }

} // namespace

UnixLinks::UnixLinks(const std::u16string& link, const std::u16string& target) {
    add(link, target);
    (void)plant();
}

// Each link adds "ln -s 'target' 'link' && ", whose open end lets run_shell append its own last
// command. The link is noted for removal already here, so remove() also covers a plant() that
// failed halfway; rm -f ignores those never made.
void UnixLinks::add(const std::u16string& link, const std::u16string& target, Kind kind) {
    const std::u16string at = shell_quoted(unix_path(link));
    queued_.append(kind == Symbolic ? u"ln -s " : u"ln ");
    queued_.append(shell_quoted(unix_path(target))).append(u" ").append(at).append(u" && ");
    planted_.append(u" ").append(at);
}

bool UnixLinks::plant() {
    bool ok = run_shell(queued_);
    queued_.clear();
    return ok;
}

void UnixLinks::remove() {
    if (planted_.empty()) return;
    (void)run_shell(u"rm -f" + planted_ + u" && ");
    // Emptied so that the destructor, which calls remove() again, has nothing left to do.
    planted_.clear();
}

bool UnixLinks::run_shell(const std::u16string& script) {
    // From a file: a command line holds too few links.
    const std::string run = std::to_string(++runs_);
    // The run number gives each script a fresh marker; one left by an earlier run would look like
    // success at once.
    const std::u16string file = marks_ / utf8_to_utf16_lossy("script-" + run),
                         mark = marks_ / utf8_to_utf16_lossy("done-" + run);
    // The script's commands are chained with &&, so touch makes the marker only if all of them
    // succeeded.
    if (!write_file(file, utf16_to_utf8_lossy(script + u"touch " + shell_quoted(unix_path(mark)) + u"\n")))
        return false;
    (void)run_process(u"Z:\\bin\\sh " + quote_argument(unix_path(file)));
    // Looks every 20 ms for about 10 s. A failed command leaves no marker, so failure is reported
    // only after the full wait.
    for (int waited = 0; waited < 10000 && !exists(mark); waited += 20) Sleep(20);
    return exists(mark);
}
