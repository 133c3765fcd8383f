// Runs a Linux command as Inno Setup's sign tool when ISCC runs under Wine.
//
//   sign-wrapper.exe COMMAND [ARG...]
//
// ISCC starts its sign tool and waits on the process handle. Wine starts a
// Linux program but hands back no handle to wait on, so ISCC fails with
// "Sign: WaitForSingleObject failed". This wrapper starts COMMAND through
// /bin/sh, which writes COMMAND's exit code to a marker file once COMMAND
// has ended; the wrapper waits for that file and exits with that code, so
// ISCC waits on the wrapper and sees whether the signing failed.
//
// An argument that is an absolute Windows path ("C:\...", "Z:\...") reaches
// COMMAND as the Unix path Wine maps it to: ISCC's $f names the file to sign
// as a Windows path. Every other argument is passed as it is.
//
// Exit code: COMMAND's (126 or 127 from the shell when it cannot be run), or
// 1 when the wrapper itself fails (not under Wine, no shell, no marker within
// the deadline), 2 without a command. It is a build tool: never shipped.
#include <windows.h>

#include <cstdlib>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "base/quote_argument.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "base/write_all_win32.h"

namespace {

// How long signing may take: a timestamp server can be slow to answer.
constexpr ULONGLONG COMMAND_DEADLINE_MS = 10 * 60 * 1000;
constexpr DWORD POLL_INTERVAL_MS = 20;

// The shell's part: run the command, then publish its exit code whole (the
// marker appears by a rename, so it is never seen half written).
constexpr const wchar_t* SHELL_SCRIPT =
    L"marker=$1; shift; \"$@\"; echo $? > \"$marker.part\" && mv -f \"$marker.part\" \"$marker\"";

using PathOrError = std::expected<std::wstring, std::wstring>;

void write_error(const std::wstring& text) {
    (void)write_all_bytes(GetStdHandle(STD_ERROR_HANDLE), utf16_to_utf8_lossy(L"sign-wrapper: " + text + L"\n"));
}


// Wine's own conversions between Windows and Unix paths; their results come
// from the process heap.
struct HeapFreer {
    void operator()(void* p) const { HeapFree(GetProcessHeap(), 0, p); }
};
using UnixName = std::unique_ptr<char, HeapFreer>;
using DosName = std::unique_ptr<wchar_t, HeapFreer>;
using ToUnix = char*(CDECL*)(const wchar_t*);
using ToDos = wchar_t*(CDECL*)(const char*);

struct Wine {
    ToUnix to_unix = nullptr;
    ToDos to_dos = nullptr;
};

std::expected<Wine, std::wstring> find_wine() {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    Wine wine;
    if (kernel32) {
        wine.to_unix = reinterpret_cast<ToUnix>(
            reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")));
        wine.to_dos = reinterpret_cast<ToDos>(
            reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_dos_file_name")));
    }
    if (!wine.to_unix || !wine.to_dos)
        return std::unexpected(L"this runs Linux commands under Wine only; on Windows give ISCC the "
                               L"signing command (signtool) itself");
    return wine;
}

std::wstring from_utf8(const char* s) {
    std::u16string text = utf8_to_utf16_lossy(s);
    return std::wstring(as_wchar(text), text.size());
}

bool is_absolute_windows_path(const std::wstring& arg) {
    return arg.size() >= 3 && ((arg[0] >= L'A' && arg[0] <= L'Z') || (arg[0] >= L'a' && arg[0] <= L'z')) &&
           arg[1] == L':' && arg[2] == L'\\';
}

PathOrError unix_path(const Wine& wine, const std::wstring& windows_path) {
    UnixName name(wine.to_unix(windows_path.c_str()));
    if (!name) return std::unexpected(L"no Unix path for " + windows_path);
    return from_utf8(name.get());
}

// A marker name of our own in the temporary folder: GetTempFileNameW
// reserves NAME (an empty file), the shell writes NAME.rc. Both go when done.
class Marker {
public:
    static std::expected<Marker, std::wstring> reserve() {
        wchar_t folder[MAX_PATH + 1];
        wchar_t name[MAX_PATH + 1];
        DWORD length = GetTempPathW(MAX_PATH + 1, folder);
        if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"qvs", 0, name) == 0)
            return std::unexpected(L"cannot make a marker file in the temporary folder (error " +
                                   std::to_wstring(GetLastError()) + L")");
        return Marker(name);
    }
    Marker(Marker&& other) noexcept : reserved_(std::move(other.reserved_)) { other.reserved_.clear(); }
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;
    Marker& operator=(Marker&&) = delete;
    ~Marker() {
        if (reserved_.empty()) return;
        DeleteFileW(path().c_str());
        DeleteFileW((path() + L".part").c_str());
        DeleteFileW(reserved_.c_str());
    }
    std::wstring path() const { return reserved_ + L".rc"; }

private:
    explicit Marker(std::wstring reserved) : reserved_(std::move(reserved)) {}
    std::wstring reserved_;
};

// The exit code the shell wrote, once the marker is there.
std::expected<int, std::wstring> read_exit_code(const std::wstring& marker) {
    UniqueFile file(CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (!file)
        return std::unexpected(L"cannot read " + marker + L" (error " + std::to_wstring(GetLastError()) + L")");
    char text[16] = {};
    DWORD read = 0;
    BOOL ok = ReadFile(file.get(), text, sizeof(text) - 1, &read, nullptr);
    if (!ok || read == 0 || text[0] < '0' || text[0] > '9')
        return std::unexpected(L"no exit code in " + marker);
    return std::atoi(text);
}

std::expected<int, std::wstring> run(int argc, wchar_t** argv) {
    auto wine = find_wine();
    if (!wine) return std::unexpected(wine.error());
    DosName shell(wine->to_dos("/bin/sh"));
    if (!shell) return std::unexpected(std::wstring(L"no Windows path for /bin/sh"));
    auto marker = Marker::reserve();
    if (!marker) return std::unexpected(marker.error());
    auto marker_unix = unix_path(*wine, marker->path());
    if (!marker_unix) return std::unexpected(marker_unix.error());

    std::wstring command_line =
        L"sh -c " + quote_argument(SHELL_SCRIPT) + L" sign-wrapper " + quote_argument(*marker_unix);
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (is_absolute_windows_path(arg)) {
            auto converted = unix_path(*wine, arg);
            if (!converted) return std::unexpected(converted.error());
            arg = *converted;
        }
        command_line += L" " + quote_argument(arg);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    std::vector<wchar_t> writable(command_line.begin(), command_line.end());
    writable.push_back(L'\0');
    if (!CreateProcessW(shell.get(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return std::unexpected(L"cannot start " + std::wstring(shell.get()) + L" (error " +
                               std::to_wstring(GetLastError()) + L")");
    // For a Linux program Wine gives no handle to wait on; close what there is.
    UniqueKernelHandle thread(started.hThread);
    UniqueKernelHandle process(started.hProcess);

    const std::wstring done = marker->path();
    const ULONGLONG deadline = GetTickCount64() + COMMAND_DEADLINE_MS;
    while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() >= deadline)
            return std::unexpected(L"the command has not ended after " +
                                   std::to_wstring(COMMAND_DEADLINE_MS / 60000) +
                                   L" minutes; it may still run (no marker " + done + L")");
        Sleep(POLL_INTERVAL_MS);
    }
    return read_exit_code(done);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        write_error(L"usage: sign-wrapper.exe COMMAND [ARG...]  (runs a Linux command under Wine and "
                    L"exits with its exit code)");
        return 2;
    }
    auto code = run(argc, argv);
    if (!code) {
        write_error(code.error());
        return 1;
    }
    return *code;
}
