#include "ui/progress_window.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "base/product.h"
#include "base/unique_handle.h"
#include "ui/one_shot_channel.h"
#include "ui/resource_ids.h"

namespace {

constexpr wchar_t SHUTDOWN_BLOCK_REASON[] = L"" QV_PRODUCT_NAME " is updating...";

// The lowest of the levels that applications may take (0x100 to 0x3FF;
// below them the system's own processes): asked last of the applications.
constexpr DWORD LAST_APPLICATION_SHUTDOWN_LEVEL = 0x100;

struct WindowThreadParameters {
    bool hidden;
    OneShotSender<std::uint32_t> identifier_sender;
};

INT_PTR CALLBACK progress_dialog_proc(HWND window, UINT message, WPARAM, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* params = reinterpret_cast<WindowThreadParameters*>(lparam);
        if (params->hidden) {
            SetWindowLongPtrW(window, DWLP_USER, 1);
            ShowWindow(window, SW_HIDE);
        } else {
            SendDlgItemMessageW(window, IDC_PROGRESS_BAR, PBM_SETMARQUEE, 1, 0);
            RECT own{};
            GetWindowRect(window, &own);
            LONG w = own.right - own.left;
            LONG h = own.bottom - own.top;
            RECT desktop{};
            GetWindowRect(GetDesktopWindow(), &desktop);
            SetWindowPos(window, HWND_TOPMOST, desktop.right / 2 - w / 2, desktop.bottom / 2 - h / 2, w, h, 0);
        }
        if (!params->identifier_sender.send(GetCurrentThreadId())) {
            // Nobody waits for this window any more: it has no reason to exist.
            EndDialog(window, 0);
            return FALSE;
        }
        // Wine answers FALSE here (and so may a Windows without a session
        // manager); the window is just as useful without the reason.
        ShutdownBlockReasonCreate(window, SHUTDOWN_BLOCK_REASON);
        return FALSE;
    }
    case WM_QUERYENDSESSION:
        // A log-off or restart now would leave the application folder half
        // updated. The window lives from before the first file is touched
        // until the update has succeeded, or, after a failure, until the
        // report is answered, so "wait" is right for as long as it exists.
        // The user may still end the program from the shutdown screen, and a
        // forced restart asks nobody.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, FALSE);
        return TRUE;
    case WM_WINDOWPOSCHANGING:
        // The modal loop shows its dialog the first time its queue is empty,
        // whatever WM_INITDIALOG did; a hidden window must refuse that.
        if (GetWindowLongPtrW(window, DWLP_USER))
            reinterpret_cast<WINDOWPOS*>(lparam)->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
        return FALSE;
    case WM_DESTROY:
        ShutdownBlockReasonDestroy(window);
        return FALSE;
    default:
        return FALSE;
    }
}

void run_progress_window(WindowThreadParameters& params) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS), nullptr, progress_dialog_proc,
                    reinterpret_cast<LPARAM>(&params));
    params.identifier_sender.close();
}

DWORD WINAPI window_thread(void* raw) {
    std::unique_ptr<WindowThreadParameters> params(static_cast<WindowThreadParameters*>(raw));
    run_progress_window(*params);
    return 0;
}

} // namespace

Result<std::uint32_t> start_progress_window(bool hidden) {
    // Windows holds off a shutdown only for a visible window that says
    // "wait"; a hidden one (silent mode) is ended after its answer. Being
    // asked last, after the applications, gives the update the most time
    // there, and the user the last word on the shutdown screen otherwise.
    SetProcessShutdownParameters(LAST_APPLICATION_SHUTDOWN_LEVEL, 0);
    auto [sender, receiver] = make_one_shot_channel<std::uint32_t>();
    auto params = std::make_unique<WindowThreadParameters>(hidden, std::move(sender));
    // The thread is never joined: its handle is let go at once.
    if (UniqueKernelHandle thread(CreateThread(nullptr, 0, window_thread, params.get(), 0, nullptr)); thread)
        params.release(); // the thread owns them now
    else
        params.reset(); // closes the sender: the receiver below learns at once
    std::optional<std::uint32_t> id = receiver.receive();
    if (!id) return fail(Error::other("Could not receive GUI window handle"));
    return *id;
}

void close_progress_window(std::uint32_t thread_id) { PostThreadMessageW(thread_id, WM_QUIT, 0, 0); }
