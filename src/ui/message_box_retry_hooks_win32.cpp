/*
 * Builds the pause and prompt of the retry mechanism; both public overloads go through
 * hooks_logging_to and differ only in the log and attendance they pass.
 */
#include "ui/message_box_retry_hooks.h"

#include <windows.h>

#include "base/scheduled_wait.h"
#include "ui/message_box.h"

namespace {

// The prompt keeps the bare log pointer, so the Log must outlive the returned hooks. The
// attendance is fixed here, not asked again at each prompt.
RetryHooks hooks_logging_to(const Log* log, Attendance attendance) {
    return {
        .pause = [](std::uint32_t ms) { Sleep(scheduled_wait_ms(ms)); },
        .prompt =
            [log, attendance](const std::string& text) {
                return show_message_box(text, MESSAGE_BOX_CAPTION, true, log, attendance);
            },
    };
}

} // namespace

RetryHooks message_box_retry_hooks() { return hooks_logging_to(nullptr, run_attendance(false)); }

RetryHooks message_box_retry_hooks(const Log& log, Attendance attendance) { return hooks_logging_to(&log, attendance); }
