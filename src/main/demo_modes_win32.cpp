#include "main/demo_modes.h"

#include <windows.h>

#include "ui/message_box.h"
#include "ui/progress_window.h"

int run_error_demo(const std::string& bare_log_name) {
    show_failure_report(bare_log_name);
    return 0;
}

int run_window_demo() {
    // A window thread that died before its window existed leaves nothing to
    // show or close; the demonstration still ends normally.
    Result<std::uint32_t> window = start_progress_window(false);
    if (!window) return 0;
    Sleep(5000);
    close_progress_window(*window);
    return 0;
}
