// The progress window started in this process, looked at from inside and
// through ui_driver from outside.
#include <gtest/gtest.h>

#include <windows.h>

#include "base/unique_handle.h"
#include "ui/progress_window.h"
#include "ui_driver_client.h"

namespace {

struct FoundWindow {
    HWND window = nullptr;
};

BOOL CALLBACK first_window(HWND window, LPARAM lparam) {
    reinterpret_cast<FoundWindow*>(lparam)->window = window;
    return FALSE;
}

HWND window_of_thread(DWORD thread) {
    FoundWindow found;
    EnumThreadWindows(thread, first_window, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

// Ends the window thread whatever the test did, so that the next test starts clean.
struct WindowThread {
    DWORD id = 0;
    UniqueKernelHandle handle;
    explicit WindowThread(DWORD thread_id)
        : id(thread_id), handle(OpenThread(SYNCHRONIZE, FALSE, thread_id)) {}
    ~WindowThread() {
        close_progress_window(id);
        if (handle) WaitForSingleObject(handle.get(), 10000);
    }
    bool ended_within(DWORD ms) const { return handle && WaitForSingleObject(handle.get(), ms) == WAIT_OBJECT_0; }
};

TEST(ProgressWindow, StarterGoesOnOnlyAfterTheWindowIsInitialised) {
    // Centring and the topmost flag are the last things WM_INITDIALOG does
    // before the identifier is sent: they must be in place the moment start returns.
    for (int round = 0; round < 5; ++round) {
        auto id = start_progress_window(false);
        ASSERT_TRUE(id) << id.error().text();
        WindowThread thread(*id);
        HWND window = window_of_thread(*id);
        ASSERT_TRUE(window) << "no window on the identified thread";
        RECT own{}, desktop{};
        GetWindowRect(window, &own);
        GetWindowRect(GetDesktopWindow(), &desktop);
        LONG w = own.right - own.left, h = own.bottom - own.top;
        EXPECT_EQ(own.left, desktop.right / 2 - w / 2);
        EXPECT_EQ(own.top, desktop.bottom / 2 - h / 2);
        EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    }
}

TEST(ProgressWindow, HiddenWindowExistsButIsNeverShown) {
    auto id = start_progress_window(true);
    ASSERT_TRUE(id) << id.error().text();
    WindowThread thread(*id);
    UiDriverOptions options;
    options.pid = GetCurrentProcessId();
    options.timeout_ms = 5000;
    // Seen from another process after the modal loop had time to go idle.
    auto report = inspect_window("Veskaro", options, 1000);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->thread, *id);
    EXPECT_FALSE(report->visible);
    EXPECT_FALSE(report->topmost) << "the hidden window is neither centred nor made topmost";
    EXPECT_TRUE(report->child("msctls_progress32"));
}

TEST(ProgressWindow, EitherWindowAsksALogOffToWaitAndTheProcessIsAskedLast) {
    // The query comes from another process, as the session manager's does;
    // the hidden window answers too, although Windows may end it anyway.
    for (bool hidden : {false, true}) {
        auto id = start_progress_window(hidden);
        ASSERT_TRUE(id) << id.error().text();
        WindowThread thread(*id);
        UiDriverOptions options;
        options.pid = GetCurrentProcessId();
        options.timeout_ms = 5000;
        EXPECT_EQ(answer_to_end_session_query("Veskaro", options), "wait") << "hidden=" << hidden;
        EXPECT_TRUE(IsWindow(window_of_thread(*id))) << "the query does not end the window; hidden=" << hidden;
        DWORD level = 0, flags = 1;
        ASSERT_TRUE(GetProcessShutdownParameters(&level, &flags));
        EXPECT_EQ(level, 0x100u) << "the lowest level of the applications' range: asked last";
        EXPECT_EQ(flags, 0u);
    }
}

TEST(ProgressWindow, QuitPostedRightAfterStartEndsTheWindowThread) {
    for (bool hidden : {false, true}) {
        auto id = start_progress_window(hidden);
        ASSERT_TRUE(id) << id.error().text();
        WindowThread thread(*id);
        HWND window = window_of_thread(*id);
        ASSERT_TRUE(window);
        close_progress_window(*id);
        EXPECT_TRUE(thread.ended_within(10000)) << "hidden=" << hidden;
        EXPECT_FALSE(IsWindow(window)) << "hidden=" << hidden;
    }
}

} // namespace
