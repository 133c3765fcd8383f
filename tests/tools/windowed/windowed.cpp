// Stands in for a windowed application in the close-request tests: copied
// under the application's name, it shows a main window and exits with a code
// that tells what happened to it.
//   windowed.exe closes MILLISECONDS EXIT_CODE
//     Exits with EXIT_CODE when its main window gets WM_CLOSE. It also has a
//     hidden top-level window and a visible window owned by the main one,
//     neither of which a close request is meant for: WM_CLOSE to either ends
//     it with 91 (hidden) or 92 (owned). Exits 3 when nothing came within
//     MILLISECONDS.
//   windowed.exe ignores MILLISECONDS EXIT_CODE
//     Ignores WM_CLOSE; exits with EXIT_CODE after MILLISECONDS.
//   windowed.exe asks MILLISECONDS EXIT_CODE
//     An application with unsaved work: WM_CLOSE to its main window brings
//     its own box "Save the changes to the document?" (caption "Stand-in",
//     Yes and No, owned by the main window, which stays up meanwhile); it
//     exits with EXIT_CODE once that box is answered, whatever the answer.
//     Further close requests while the box is up are ignored. Exits 3 when
//     no close request came within MILLISECONDS.
//   windowed.exe windowless MILLISECONDS EXIT_CODE
//     Shows no window at all (a tray or background process) and exits with
//     EXIT_CODE after MILLISECONDS: a second copy of the same file, so that
//     both run from one path.
// Exit code 2 is a bad command line; a killed stand-in exits with whatever
// code it was killed with.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

HWND main_window, hidden_window, owned_window;
bool ignore_close, ask_first, asking;
int close_code;

void ask_to_save() {
    if (asking) return;
    asking = true;
    MessageBoxW(main_window, L"Save the changes to the document?", L"Stand-in", MB_YESNO | MB_ICONQUESTION);
    PostQuitMessage(close_code);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        if (window == hidden_window) PostQuitMessage(91);
        else if (window == owned_window) PostQuitMessage(92);
        else if (ask_first) ask_to_save();
        else if (!ignore_close) PostQuitMessage(close_code);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_window(const wchar_t* caption, HWND owner, bool visible) {
    HWND w = CreateWindowExW(0, L"QvWindowedStandIn", caption, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, owner, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (w && visible) ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    std::wstring mode = argv[1];
    if (mode != L"closes" && mode != L"ignores" && mode != L"asks" && mode != L"windowless") return 2;
    ignore_close = mode == L"ignores";
    ask_first = mode == L"asks";
    DWORD ms = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    int code = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    close_code = code;
    if (mode == L"windowless") {
        Sleep(ms);
        return code;
    }

    WNDCLASSW cls{};
    cls.lpfnWndProc = window_proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"QvWindowedStandIn";
    if (!RegisterClassW(&cls)) return 2;
    main_window = make_window(L"Stand-in main window", nullptr, true);
    if (!main_window) return 2;
    if (mode == L"closes") {
        hidden_window = make_window(L"Stand-in hidden window", nullptr, false);
        owned_window = make_window(L"Stand-in owned window", main_window, true);
    }
    SetTimer(nullptr, 0, ms, nullptr);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd) return ignore_close ? code : 3;
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
