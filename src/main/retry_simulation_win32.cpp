#include "main/retry_simulation.h"

#include "base/error.h"
#include "base/retry.h"
#include "ui/message_box.h"
#include "ui/message_box_retry_hooks.h"
#include "ui/progress_window.h"

// Shows what a user sees when a step keeps failing, without touching any file:
// the progress window, the growing pauses, the retry prompt and the report.
int run_retry_simulation(const std::string& bare_log_name) {
    // Without a window (its thread ended first) the prompts and the report
    // are still worth showing, so the simulation goes on.
    auto window = start_progress_window(false);
    const RetryHooks hooks = message_box_retry_hooks();
    auto result = retry_operation(hooks, SIMULATED_FAILURE_STEP, "", [](std::uint32_t) -> Result<void> {
        return fail(Error::other("[[Simulated error message]]"));
    });
    (void)result;  // it can only be the simulated error
    show_failure_report(bare_log_name);
    if (window) close_progress_window(*window);
    return 0;
}
