// Drives an Inno Setup wizard that runs without a user, so a test can run an
// installer non-silently and look at what it shows.
//   wizard_clicker.exe TIMEOUT_MS STEP...
// Each step waits (up to TIMEOUT_MS) for what it needs, in turn:
//   CAPTION      an enabled, visible button with that caption in Setup's
//                wizard window ("&Install", say): clicks it;
//   box:CAPTION  a message box: prints "box: <its text>" on standard output
//                and clicks its button CAPTION ("OK", "&Yes");
//   dir:PATH     the wizard's visible folder field: sets it to PATH;
//   label:TEXT   a visible text of the wizard that contains TEXT: prints
//                what a test needs to tell whether it is shown whole (below);
//   dump         prints every visible control of the wizard (class, place,
//                size, text): for a look when a step cannot find its control.
// Exit codes: 0 every step done, 1 bad usage, 2 timed out.
//
// label: prints, one per line ("name: value"):
//   label        the text, each line break shown as " | "
//   height       the control's height, width its width (pixels)
//   text-height  the height its text takes at that width, and
//   text-width   the width of its widest line, as DrawText measures them
//                with word breaks (long words broken), the way the control
//                draws it, in the wizard's font: Inno Setup's default
//                dialog font, 8-point Tahoma (the font handle of another
//                process cannot be had)
//   bottom       the control's bottom in its parent's client area, whose
//   room         height is this: the part of the control below it is cut
//   below        for each other visible control of the same parent that
//                starts below the label's top: "<class> <top>"
#include <windows.h>

#include <cwchar>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "base/write_all_win32.h"

namespace {

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring text_of(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

void print(const std::wstring& line) {
    (void)write_all_bytes(GetStdHandle(STD_OUTPUT_HANDLE), utf16_to_utf8_lossy(line + L"\n"));
}

std::wstring one_line(std::wstring text) {
    for (size_t at; (at = text.find(L"\r\n")) != std::wstring::npos;) text.replace(at, 2, L" | ");
    for (auto& c : text)
        if (c == L'\n' || c == L'\r') c = L'|';
    return text;
}

bool usable(HWND window) { return IsWindowVisible(window) && IsWindowEnabled(window); }

// A search through the wizard's controls: the first visible one for which
// `match` holds.
struct Search {
    bool (*match)(HWND, const wchar_t*);
    const wchar_t* what;
    HWND found = nullptr;
};

BOOL CALLBACK search_child(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (!IsWindowVisible(child) || !search->match(child, search->what)) return TRUE;
    search->found = child;
    return FALSE;
}

BOOL CALLBACK search_wizard(HWND top, LPARAM param) {
    if (class_of(top) != L"TWizardForm" || !IsWindowVisible(top)) return TRUE;
    EnumChildWindows(top, search_child, param);
    return reinterpret_cast<Search*>(param)->found == nullptr;
}

// Message boxes are dialogs of their own, not children of the wizard.
BOOL CALLBACK search_box(HWND top, LPARAM param) {
    if (class_of(top) != L"#32770" || !IsWindowVisible(top)) return TRUE;
    reinterpret_cast<Search*>(param)->found = top;
    return FALSE;
}

bool button_with_caption(HWND window, const wchar_t* caption) {
    return class_of(window).find(L"Button") != std::wstring::npos && usable(window) &&
           text_of(window) == caption;
}
bool folder_field(HWND window, const wchar_t*) {
    std::wstring name = class_of(window);
    return (name == L"TEdit" || name == L"TNewEdit") && usable(window);
}
bool text_containing(HWND window, const wchar_t* part) {
    return class_of(window) == L"TNewStaticText" && text_of(window).find(part) != std::wstring::npos;
}

// Waits for a window that `find` fills in; false on time-out.
bool wait_for(Search& search, WNDENUMPROC find, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        search.found = nullptr;
        EnumWindows(find, reinterpret_cast<LPARAM>(&search));
        if (search.found) return true;
        if (GetTickCount() - start > timeout_ms) return false;
        Sleep(50);
    }
}

bool box_shown() {
    Search search{nullptr, nullptr, nullptr};
    EnumWindows(search_box, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
}

// Clicks BUTTON through the command its parent receives; posted, so a click
// that starts the installation does not hold us. Then waits for the click to
// take effect: the button changes or goes, or a message box comes up.
void click(HWND button, DWORD timeout_ms) {
    std::wstring caption = text_of(button);
    PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    DWORD start = GetTickCount();
    while (IsWindow(button) && IsWindowVisible(button) && text_of(button) == caption &&
           !box_shown() && GetTickCount() - start <= timeout_ms)
        Sleep(50);
}

struct BoxButton {
    const wchar_t* caption;
    HWND found = nullptr;
    std::wstring text;
};

BOOL CALLBACK box_child(HWND child, LPARAM param) {
    auto* box = reinterpret_cast<BoxButton*>(param);
    if (class_of(child) == L"Static" && GetDlgCtrlID(child) == 0xFFFF) box->text = text_of(child);
    if (class_of(child) == L"Button" && usable(child) && text_of(child) == box->caption)
        box->found = child;
    return TRUE;
}

bool answer_box(const wchar_t* caption, DWORD timeout_ms) {
    Search search{nullptr, nullptr, nullptr};
    if (!wait_for(search, search_box, timeout_ms)) return false;
    BoxButton box{caption, nullptr, {}};
    DWORD start = GetTickCount();
    // The box's controls may still be on their way.
    while (EnumChildWindows(search.found, box_child, reinterpret_cast<LPARAM>(&box)), !box.found) {
        if (GetTickCount() - start > timeout_ms) return false;
        Sleep(50);
    }
    print(L"box: " + one_line(box.text));
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box.found), BN_CLICKED),
                 reinterpret_cast<LPARAM>(box.found));
    while (IsWindow(search.found) && GetTickCount() - start <= timeout_ms) Sleep(50);
    return true;
}

struct Siblings {
    HWND label;
    HWND parent;
    RECT label_rect;
};

// Rectangle of a child in its parent's client coordinates.
RECT rect_in_parent(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

BOOL CALLBACK print_below(HWND child, LPARAM param) {
    auto* s = reinterpret_cast<Siblings*>(param);
    if (child == s->label || GetParent(child) != s->parent || !IsWindowVisible(child)) return TRUE;
    RECT r = rect_in_parent(child);
    if (r.top >= s->label_rect.top)
        print(L"below: " + class_of(child) + L" " + std::to_wstring(r.top));
    return TRUE;
}

void describe_label(HWND label) {
    std::wstring text = text_of(label);
    RECT r = rect_in_parent(label);
    int width = r.right - r.left;
    // The wizard's font (see the top): WM_GETFONT answers nothing across
    // processes.
    HDC dc = GetDC(label);
    HFONT font = CreateFontW(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    RECT need{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(label, dc);
    RECT room;
    GetClientRect(GetParent(label), &room);
    print(L"label: " + one_line(text));
    print(L"height: " + std::to_wstring(r.bottom - r.top));
    print(L"width: " + std::to_wstring(width));
    print(L"text-height: " + std::to_wstring(need.bottom - need.top));
    print(L"text-width: " + std::to_wstring(need.right - need.left));
    print(L"bottom: " + std::to_wstring(r.bottom));
    print(L"room: " + std::to_wstring(room.bottom));
    Siblings siblings{label, GetParent(label), r};
    EnumChildWindows(GetParent(label), print_below, reinterpret_cast<LPARAM>(&siblings));
}

BOOL CALLBACK dump_child(HWND child, LPARAM) {
    if (IsWindowVisible(child)) {
        RECT r = rect_in_parent(child);
        print(L"control: " + class_of(child) + L" " + std::to_wstring(r.left) + L"," +
              std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) + L"x" +
              std::to_wstring(r.bottom - r.top) + L" \"" + one_line(text_of(child)) + L"\"");
    }
    return TRUE;
}

BOOL CALLBACK dump_wizard(HWND top, LPARAM) {
    if (class_of(top) == L"TWizardForm" && IsWindowVisible(top)) EnumChildWindows(top, dump_child, 0);
    return TRUE;
}

bool starts_with(const wchar_t* s, const wchar_t* prefix, const wchar_t** rest) {
    size_t n = std::wcslen(prefix);
    if (std::wcsncmp(s, prefix, n) != 0) return false;
    *rest = s + n;
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 1;
    DWORD timeout_ms = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    for (int i = 2; i < argc; ++i) {
        const wchar_t* arg = nullptr;
        if (starts_with(argv[i], L"box:", &arg)) {
            if (!answer_box(arg, timeout_ms)) return 2;
        } else if (starts_with(argv[i], L"dir:", &arg)) {
            Search search{folder_field, nullptr, nullptr};
            if (!wait_for(search, search_wizard, timeout_ms)) return 2;
            SendMessageW(search.found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arg));
        } else if (std::wcscmp(argv[i], L"dump") == 0) {
            EnumWindows(dump_wizard, 0);
        } else if (starts_with(argv[i], L"label:", &arg)) {
            Search search{text_containing, arg, nullptr};
            if (!wait_for(search, search_wizard, timeout_ms)) return 2;
            // The text may be found between Setup's setting it and its
            // fitting the label to it, in one handler of the wizard's thread:
            // a message sent there returns once that handler has finished.
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(GetAncestor(search.found, GA_ROOT), WM_NULL, 0, 0, SMTO_NORMAL,
                                static_cast<UINT>(timeout_ms), &ignored);
            describe_label(search.found);
        } else {
            Search search{button_with_caption, argv[i], nullptr};
            if (!wait_for(search, search_wizard, timeout_ms)) return 2;
            click(search.found, timeout_ms);
        }
    }
    return 0;
}
