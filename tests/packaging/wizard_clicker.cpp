// Clicks through an Inno Setup wizard that runs without a user, so a test can
// run an installer non-silently.
//   wizard_clicker.exe TIMEOUT_MS CAPTION...
// For each button caption in turn (as Setup shows it, "&Install" say): wait
// for an enabled, visible button with that caption in Setup's wizard window,
// then click it. Exit codes: 0 all clicked, 1 bad usage, 2 timed out.
#include <windows.h>

#include <cwchar>
#include <cstdlib>
#include <string>

namespace {

struct Search {
    const wchar_t* caption;
    HWND button = nullptr;
};

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

BOOL CALLBACK find_button(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (class_of(child).find(L"Button") == std::wstring::npos) return TRUE;
    wchar_t text[128] = {};
    GetWindowTextW(child, text, 128);
    if (std::wcscmp(text, search->caption) != 0) return TRUE;
    if (!IsWindowVisible(child) || !IsWindowEnabled(child)) return TRUE;
    search->button = child;
    return FALSE;
}

BOOL CALLBACK find_in_wizard(HWND top, LPARAM param) {
    if (class_of(top) != L"TWizardForm" || !IsWindowVisible(top)) return TRUE;
    EnumChildWindows(top, find_button, param);
    return reinterpret_cast<Search*>(param)->button == nullptr;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 1;
    DWORD timeout_ms = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    for (int i = 2; i < argc; ++i) {
        Search search{argv[i]};
        DWORD start = GetTickCount();
        for (;;) {
            EnumWindows(find_in_wizard, reinterpret_cast<LPARAM>(&search));
            if (search.button) break;
            if (GetTickCount() - start > timeout_ms) return 2;
            Sleep(50);
        }
        // The wizard's buttons act on the command their parent receives;
        // posted, so a click that starts the installation does not hold us.
        PostMessageW(GetParent(search.button), WM_COMMAND,
                     MAKEWPARAM(GetDlgCtrlID(search.button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(search.button));
        // Wait for the click to take effect: the button changes or goes.
        while (IsWindow(search.button) && IsWindowVisible(search.button)) {
            wchar_t text[128] = {};
            GetWindowTextW(search.button, text, 128);
            if (std::wcscmp(text, argv[i]) != 0 || GetTickCount() - start > timeout_ms) break;
            Sleep(50);
        }
    }
    return 0;
}
