#include "main/update_mode.h"

#include "base/log.h"
#include "base/messages.h"
#include "base/retry.h"
#include "base/std_streams.h"
#include "base/text.h"
#include "base/win_path.h"
#include "process/conflicting_processes.h"
#include "ui/message_box.h"
#include "ui/message_box_retry_hooks.h"
#include "ui/progress_window.h"
#include "update/app_folder_calls.h"
#include "update/update_context.h"
#include "update/update_driver.h"
#include "update/update_lock.h"
#include "update/update_sequence.h"

int run_update(const std::vector<std::u16string>& args, const UpdateFlags& flags) {
    // Who can answer this run's boxes, decided once: the desktop does not
    // change while it runs.
    const Attendance attendance = run_attendance(flags.unattended);
    std::u16string failed_path;
    auto opened = open_log(&failed_path);
    if (!opened) {
        // Without a log there is nothing to attach to a report: say why here,
        // and do nothing else.
        std::string text = log_unavailable_text(failed_path, opened.error());
        write_stderr(text + "\n");
        show_message_box(text, MESSAGE_BOX_CAPTION, false, nullptr, attendance);
        return UPDATE_FAILED;
    }
    const Log& log = opened->log;
    RetryHooks hooks = message_box_retry_hooks(log, attendance);
    UpdateContext context{log, hooks, windows_file_system()};
    UpdateLock lock;  // released when the run returns, before the log
    const ProcessControl processes = win32_process_control();
    const CloseRules close_rules{.attendance = attendance, .force_close = flags.force_close};

    DriverCalls calls{
        // Paths from the command line, read as the system reads them ("C:\App.\" is "C:\App").
        .attributes =
            [](const std::u16string& path) { return windows_file_system().attributes(path_as_system_reads(path)); },
        .app_folder = windows_app_folder_calls(),
        .lock_update = [&](const std::u16string& name) { return lock.take(name); },
        .wait_and_kill_processes = [&](const Log& l, const std::u16string& path) {
            return wait_and_kill_processes(l, path, hooks, processes, close_rules);
        },
        .kill_conflicting_processes = [&](const Log& l, const std::u16string& path) {
            return end_helper_processes(l, path, hooks, processes, close_rules);
        },
        .start_progress_window = start_progress_window,
        .close_progress_window = close_progress_window,
        .do_update = [&](const Log&, const std::u16string& code_path) { return do_update(context, code_path); },
        .show_failure_report = [&](const std::string& log_file) { show_failure_report(log_file, &log, attendance); },
        .show_in_use_report =
            [&](const std::string& log_file, const Error& reason) {
                show_in_use_report(log_file, reason.text(), &log, attendance);
            },
    };
    // The log is released when `opened` goes, before the process ends.
    return drive_update(log, opened->path, args, calls);
}
