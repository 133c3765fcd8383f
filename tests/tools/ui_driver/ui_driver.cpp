// ui_driver.exe: finds and drives the top-level windows of another program,
// for tests that run the real program under Wine (or Windows).
//
//   ui_driver answer  --buttons retry,cancel,ok --out FILE [common options]
//       For each button in turn: wait for the next matching window to be
//       shown, append its record to FILE (flushed at once), press the button
//       and wait until the window is gone. A record is one header line
//         box N answer=BUTTON buttons=LIST topmost=0|1 bytes=LEN
//       followed by the window's text (LEN bytes of UTF-8, GetDlgItemTextW of
//       the static control 0xFFFF, line breaks kept) and a line feed.
//   ui_driver inspect --out FILE [--settle-ms N] [common options]
//       Wait for a matching window, wait N ms (default 300) so that its
//       initialisation is over, then write key=value lines: caption, class,
//       style, exstyle, visible, topmost, rect, desktop, pid, thread, and one
//       "child" line per child window (class, id, style, then text, escaped).
//   ui_driver send    --what close|escape|altf4|syscommand [common options]
//       Post WM_CLOSE, an Escape key press, an Alt+F4 key press or
//       WM_SYSCOMMAND SC_CLOSE to the first matching window.
//   ui_driver gone    [common options]
//       Wait until no matching window exists.
//   ui_driver query-end-session [common options]
//       Send WM_QUERYENDSESSION (a log-off) to the first matching window, as
//       Windows does before a log-off, and wait up to 5 s for its answer:
//       exit 0 when it answered FALSE (the session must wait), 4 when it
//       answered TRUE, 5 when no answer came.
//
// Common options: --caption TEXT (exact; default "Quorvane", the caption of
// every message box of the program), --class NAME (default
// "#32770", the dialog class that message boxes and dialogs use),
// --child-class NAME and --no-child-class NAME (only shown windows with, or
// without, a child of that class: the progress window and the boxes of a
// build where they share the caption; a dialog exists before its controls,
// and has them by the time it is shown),
// --pid N (only windows of that process), --timeout-ms N (how long to wait
// for each window, default 30000).
//
// Exit codes: 0 done, 1 bad usage or output file, 2 timed out, 3 a button
// to press does not exist on the window (its record is written first); 4
// and 5 as query-end-session says.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/unique_handle.h"

namespace {

constexpr DWORD POLL_MS = 20;

struct Options {
    std::wstring command;
    std::wstring caption = L"Quorvane";
    std::wstring window_class = L"#32770";
    std::wstring child_class, no_child_class;
    DWORD pid = 0;
    DWORD timeout_ms = 30000;
    DWORD settle_ms = 300;
    std::wstring out;
    std::vector<std::wstring> buttons;
    std::wstring what;
};

std::wstring window_text(HWND window) {
    int n = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    n = GetWindowTextW(window, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return text;
}

std::wstring class_name(HWND window) {
    wchar_t name[256] = {};
    int n = GetClassNameW(window, name, 256);
    return std::wstring(name, static_cast<std::size_t>(n > 0 ? n : 0));
}

// The message text of a box: the static control without identifier (0xFFFF).
std::wstring box_text(HWND box) {
    std::vector<wchar_t> buffer(4096);
    for (;;) {
        UINT n = GetDlgItemTextW(box, 0xFFFF, buffer.data(), static_cast<int>(buffer.size()));
        if (n + 1 < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 4);
    }
}

struct Search {
    const Options* options;
    HWND found;
};

BOOL CALLBACK match_window(HWND window, LPARAM lparam) {
    auto* search = reinterpret_cast<Search*>(lparam);
    if (search->options->pid) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid != search->options->pid) return TRUE;
    }
    if (class_name(window) != search->options->window_class) return TRUE;
    if (window_text(window) != search->options->caption) return TRUE;
    const bool by_children = !search->options->child_class.empty() || !search->options->no_child_class.empty();
    if (by_children && !IsWindowVisible(window)) return TRUE;
    if (!search->options->child_class.empty() &&
        !FindWindowExW(window, nullptr, search->options->child_class.c_str(), nullptr))
        return TRUE;
    if (!search->options->no_child_class.empty() &&
        FindWindowExW(window, nullptr, search->options->no_child_class.c_str(), nullptr))
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND find_window(const Options& options) {
    Search search{&options, nullptr};
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND wait_for_window(const Options& options) {
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND window = find_window(options)) return window;
        if (GetTickCount() - start >= options.timeout_ms) return nullptr;
        Sleep(POLL_MS);
    }
}

bool wait_until_visible(HWND window, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    while (!IsWindowVisible(window)) {
        if (!IsWindow(window) || GetTickCount() - start >= timeout_ms) return false;
        Sleep(POLL_MS);
    }
    return true;
}

bool wait_until_gone(HWND window, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start >= timeout_ms) return false;
        Sleep(POLL_MS);
    }
    return true;
}

class OutFile {
public:
    explicit OutFile(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    bool ok() const { return handle_.valid(); }
    // Flushed at once: a test may read the file while the driver still runs.
    void write(const std::string& bytes) {
        DWORD written = 0;
        WriteFile(handle_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        FlushFileBuffers(handle_.get());
    }

private:
    UniqueFile handle_;
};

struct Button {
    const wchar_t* name;
    int id;
};
constexpr Button BUTTONS[] = {{L"ok", IDOK},         {L"cancel", IDCANCEL}, {L"abort", IDABORT},
                              {L"retry", IDRETRY},   {L"ignore", IDIGNORE}, {L"yes", IDYES},
                              {L"no", IDNO},         {L"close", IDCLOSE},   {L"help", IDHELP},
                              {L"tryagain", IDTRYAGAIN}, {L"continue", IDCONTINUE}};

int button_id(const std::wstring& name) {
    for (const Button& b : BUTTONS)
        if (name == b.name) return b.id;
    return 0;
}

std::string buttons_of(HWND box) {
    std::string list;
    for (const Button& b : BUTTONS) {
        HWND child = GetDlgItem(box, b.id);
        if (child && class_name(child) == L"Button") {
            if (!list.empty()) list += ',';
            list += utf16_to_utf8_lossy(b.name);
        }
    }
    return list.empty() ? "-" : list;
}

bool is_topmost(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

int answer(const Options& options) {
    OutFile out(options.out);
    if (!out.ok()) return 1;
    int n = 0;
    for (const std::wstring& button : options.buttons) {
        // The previous box is gone by now, so whatever matches is the next one.
        HWND box = wait_for_window(options);
        if (!box) {
            std::fwprintf(stderr, L"ui_driver: no window \"%ls\" within %lu ms\n", options.caption.c_str(),
                          options.timeout_ms);
            return 2;
        }
        // A box is found as soon as it exists, but its text is set while it
        // initialises: read it once the box has been shown.
        if (!wait_until_visible(box, options.timeout_ms)) {
            std::fwprintf(stderr, L"ui_driver: box %d was never shown\n", n + 1);
            return 2;
        }
        std::string text = utf16_to_utf8_lossy(box_text(box));
        char header[256];
        std::snprintf(header, sizeof header, "box %d answer=%s buttons=%s topmost=%d bytes=%u\n", ++n,
                      utf16_to_utf8_lossy(button).c_str(), buttons_of(box).c_str(), is_topmost(box) ? 1 : 0,
                      static_cast<unsigned>(text.size()));
        out.write(header + text + "\n");
        int id = button_id(button);
        HWND control = GetDlgItem(box, id);
        if (!control) {
            std::fwprintf(stderr, L"ui_driver: box %d has no button \"%ls\"\n", n, button.c_str());
            return 3;
        }
        // Posted, so that a program that is slow to answer cannot hang the driver.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
        if (!wait_until_gone(box, options.timeout_ms)) {
            std::fwprintf(stderr, L"ui_driver: box %d stayed after \"%ls\"\n", n, button.c_str());
            return 2;
        }
    }
    return 0;
}

std::string escaped(const std::wstring& text) {
    std::string out;
    for (char c : utf16_to_utf8_lossy(text)) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

std::string rect_text(const RECT& r) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
    return buffer;
}

std::string hex(DWORD value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08lx", value);
    return buffer;
}

BOOL CALLBACK collect_child(HWND child, LPARAM lparam) {
    reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(child);
    return TRUE;
}

int inspect(const Options& options) {
    OutFile out(options.out);
    if (!out.ok()) return 1;
    HWND window = wait_for_window(options);
    if (!window) {
        std::fwprintf(stderr, L"ui_driver: no window \"%ls\" within %lu ms\n", options.caption.c_str(),
                      options.timeout_ms);
        return 2;
    }
    Sleep(options.settle_ms);
    RECT rect{}, desktop{};
    GetWindowRect(window, &rect);
    GetWindowRect(GetDesktopWindow(), &desktop);
    DWORD pid = 0;
    DWORD thread = GetWindowThreadProcessId(window, &pid);
    std::string report;
    report += "caption=" + escaped(window_text(window)) + "\n";
    report += "class=" + escaped(class_name(window)) + "\n";
    report += "style=" + hex(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE))) + "\n";
    report += "exstyle=" + hex(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE))) + "\n";
    report += std::string("visible=") + (IsWindowVisible(window) ? "1" : "0") + "\n";
    report += std::string("topmost=") + (is_topmost(window) ? "1" : "0") + "\n";
    report += "rect=" + rect_text(rect) + "\n";
    report += "desktop=" + rect_text(desktop) + "\n";
    report += "pid=" + std::to_string(pid) + "\n";
    report += "thread=" + std::to_string(thread) + "\n";
    std::vector<HWND> children;
    EnumChildWindows(window, collect_child, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        report += "child class=" + escaped(class_name(child)) +
                  " id=" + std::to_string(static_cast<int>(GetDlgCtrlID(child))) +
                  " style=" + hex(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE))) +
                  " text=" + escaped(window_text(child)) + "\n";
    }
    out.write(report);
    return 0;
}

void post_key(HWND window, UINT down, UINT up, WPARAM key, LPARAM flags) {
    UINT scan = MapVirtualKeyW(static_cast<UINT>(key), 0);
    LPARAM base = 1 | (static_cast<LPARAM>(scan) << 16) | flags;
    PostMessageW(window, down, key, base);
    PostMessageW(window, up, key, base | (1 << 30) | (static_cast<LPARAM>(1) << 31));
}

int send(const Options& options) {
    HWND window = wait_for_window(options);
    if (!window) return 2;
    if (options.what == L"close") PostMessageW(window, WM_CLOSE, 0, 0);
    else if (options.what == L"escape") post_key(window, WM_KEYDOWN, WM_KEYUP, VK_ESCAPE, 0);
    else if (options.what == L"altf4") post_key(window, WM_SYSKEYDOWN, WM_SYSKEYUP, VK_F4, 1 << 29);
    else if (options.what == L"syscommand") PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    else return 1;
    return 0;
}

int query_end_session(const Options& options) {
    HWND window = wait_for_window(options);
    if (!window) return 2;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer))
        return 5;
    return answer ? 4 : 0;
}

int gone(const Options& options) {
    DWORD start = GetTickCount();
    while (find_window(options)) {
        if (GetTickCount() - start >= options.timeout_ms) return 2;
        Sleep(POLL_MS);
    }
    return 0;
}

std::vector<std::wstring> split_list(const std::wstring& text) {
    std::vector<std::wstring> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(L',', start);
        std::wstring part = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        if (!part.empty()) out.push_back(part);
        if (comma == std::wstring::npos) return out;
        start = comma + 1;
    }
}

bool parse(int argc, wchar_t** argv, Options& options) {
    if (argc < 2) return false;
    options.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::wstring flag = argv[i];
        if (i + 1 >= argc) return false;
        std::wstring value = argv[++i];
        if (flag == L"--caption") options.caption = value;
        else if (flag == L"--class") options.window_class = value;
        else if (flag == L"--child-class") options.child_class = value;
        else if (flag == L"--no-child-class") options.no_child_class = value;
        else if (flag == L"--pid") options.pid = std::wcstoul(value.c_str(), nullptr, 10);
        else if (flag == L"--timeout-ms") options.timeout_ms = std::wcstoul(value.c_str(), nullptr, 10);
        else if (flag == L"--settle-ms") options.settle_ms = std::wcstoul(value.c_str(), nullptr, 10);
        else if (flag == L"--out") options.out = value;
        else if (flag == L"--buttons") options.buttons = split_list(value);
        else if (flag == L"--what") options.what = value;
        else return false;
    }
    if (options.command == L"answer") {
        if (options.out.empty() || options.buttons.empty()) return false;
        for (const std::wstring& b : options.buttons)
            if (!button_id(b)) return false;
        return true;
    }
    if (options.command == L"inspect") return !options.out.empty();
    if (options.command == L"send")
        return options.what == L"close" || options.what == L"escape" || options.what == L"altf4" ||
               options.what == L"syscommand";
    return options.command == L"gone" || options.command == L"query-end-session";
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fwprintf(stderr, L"usage: ui_driver answer|inspect|send|gone|query-end-session [--caption TEXT] [options]"
                              L" (see the comment at the top of ui_driver.cpp)\n");
        return 1;
    }
    if (options.command == L"answer") return answer(options);
    if (options.command == L"inspect") return inspect(options);
    if (options.command == L"send") return send(options);
    if (options.command == L"query-end-session") return query_end_session(options);
    return gone(options);
}
