#include "process/conflicting_processes.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "base/win_path.h"

Result<std::string> process_name_of(const std::u16string& executable_path) {
    auto name = file_name(executable_path);
    // The process list shows the name as the system read it: "Quorvane.exe."
    // runs as "Quorvane.exe".
    bool last = !executable_path.empty() && executable_path.back() != u'\\' && executable_path.back() != u'/';
    std::u16string_view read = name ? name_as_system_reads(*name, last) : std::u16string_view{};
    if (read.empty()) return fail(Error::other("Could not get process file name"));
    auto text = utf16_to_utf8(read);
    if (!text) return fail(Error::other("Could not get convert file name to str"));
    return std::move(*text);
}

bool is_process_name(std::string_view listed, std::string_view name) {
    if (listed == name) return true;
    auto a = utf8_to_utf16(listed);
    auto b = utf8_to_utf16(name);
    return a && b && same_name_in_any_case(*a, *b);
}

std::string close_wait_action_text(const std::string& name) { return "waiting for " + name + " to close"; }

Error close_wait_error(const std::string& name) {
    return Error::other(name + " is still open and may be waiting for you to save your work. Close it, then choose "
                               "Retry; Cancel stops the update and leaves it running.");
}

Error in_use_error(const std::string& name, Attendance attendance) {
    return Error::in_use(name + " is running and no one could be asked to close it " +
                         (attendance == Attendance::NoDesktop ? "(no interactive desktop)" : "(unattended run)"));
}

Result<void> kill_process_if_found(const Log& log, const ProcessEntry& entry, const std::u16string& target_path,
                                   const ProcessControl& control) {
    log.info(record_text(KILL_IF_FOUND_RECORD, std::to_string(entry.pid), entry.name));
    ASSIGN_OR_RETURN(const std::u16string path, control.executable_path(entry.pid));
    // Compared as the system gave it, in UTF-16; a path that is not valid
    // Unicode fails as its conversion to text would.
    if (!is_valid_utf16(path)) return fail(not_unicode_error());
    if (!same_path(path, target_path) && !control.same_file(path, target_path)) return {};

    log.info(record_text(FOUND_RECORD, entry.name, std::to_string(entry.pid)));
    RETURN_IF_ERROR(control.terminate(entry.pid, path));
    log.info(record_text(KILLED_RECORD, entry.name, std::to_string(entry.pid)));
    return {};
}

namespace {

std::vector<std::uint32_t> copies_in(const std::vector<ProcessEntry>& list, const std::string& name) {
    std::vector<std::uint32_t> pids;
    for (const ProcessEntry& entry : list)
        if (is_process_name(entry.name, name)) pids.push_back(entry.pid);
    return pids;
}

// By the kill's rule: the executable is the target path or the target file.
// A copy whose executable cannot be read is not one.
bool runs_from(std::uint32_t pid, const std::u16string& path, const ProcessControl& control) {
    auto executable = control.executable_path(pid);
    return executable && (same_path(*executable, path) || control.same_file(*executable, path));
}

// Copies elsewhere, and copies whose executable cannot be read, are not
// asked: the same rule as the kill's. Nothing here can fail the update; the
// kill phase deals with whatever stays. Returns the copies that got the
// request on at least one window.
std::vector<std::uint32_t> ask_copies_to_close(const Log& log, const std::vector<std::uint32_t>& copies,
                                               const std::string& name, const std::u16string& path,
                                               const ProcessControl& control) {
    std::size_t windows = 0;
    std::vector<std::uint32_t> asked;
    for (std::uint32_t pid : copies) {
        if (!runs_from(pid, path, control)) continue;
        std::size_t posted = control.post_close(pid);
        windows += posted;
        if (posted > 0) asked.push_back(pid);
    }
    log.info("Asked " + name + " to close: WM_CLOSE posted to " + std::to_string(windows) + " windows");
    return asked;
}

// Looks at names only (the list carries no paths): a copy in any folder keeps
// it waiting, up to the last check. Gives the copies still running after the
// last check (none when the phase ended because they were gone) and fills
// `asked` at the first check of the first round.
Result<std::vector<std::uint32_t>> wait_round(const Log& log, const std::u16string& path, const std::string& name,
                                              const ProcessControl& control, bool first_round,
                                              std::vector<std::uint32_t>& asked) {
    for (std::uint32_t n = 1;; ++n) {
        log.info(record_text(WAITING_CHECK_RECORD, name, std::to_string(n)));
        ASSIGN_OR_RETURN(const std::vector<ProcessEntry> list, control.list());
        std::vector<std::uint32_t> copies = copies_in(list, name);
        if (copies.empty()) {
            log.info(record_text(NOT_RUNNING_RECORD, name));
            return copies;
        }
        if (first_round && n == 1) asked = ask_copies_to_close(log, copies, name, path, control);
        if (n >= WAIT_CHECK_LIMIT) {
            log.info(record_text(GAVE_UP_WAITING_RECORD, name));
            return copies;
        }
        log.info(record_text(STILL_RUNNING_RECORD, name));
        control.wait_for_exit(copies, WAIT_PAUSE_MS);
    }
}

// A copy that got the close request and still shows a window after the
// checks is most likely asking its user something (to save a document).
bool someone_may_be_saving(const std::vector<std::uint32_t>& asked, const std::vector<std::uint32_t>& running,
                           const ProcessControl& control) {
    return std::any_of(asked.begin(), asked.end(), [&](std::uint32_t pid) {
        return std::find(running.begin(), running.end(), pid) != running.end() && control.has_main_window(pid);
    });
}

bool any_runs_from(const std::vector<std::uint32_t>& running, const std::u16string& path,
                   const ProcessControl& control) {
    return std::any_of(running.begin(), running.end(),
                       [&](std::uint32_t pid) { return runs_from(pid, path, control); });
}

// The update stops here, before anything is touched, and says so plainly.
Result<void> stop_untouched(const Log& log, const std::string& name, Error error) {
    log.info(record_text(NOTHING_TOUCHED_RECORD, name));
    return fail(std::move(error));
}

// The waiting phase and what follows it for the copies that stay: success
// when the kill phase may run.
Result<void> wait_for_exit(const Log& log, const std::u16string& path, const std::string& name,
                           const RetryHooks& hooks, const ProcessControl& control, const CloseRules& rules) {
    std::vector<std::uint32_t> asked;
    for (bool first_round = true;; first_round = false) {
        ASSIGN_OR_RETURN(const std::vector<std::uint32_t> running,
                         wait_round(log, path, name, control, first_round, asked));
        if (running.empty() || rules.force_close) return {};
        // Without a desktop no window of any copy can be seen: each may hold
        // its user's work.
        if (rules.attendance == Attendance::NoDesktop) {
            if (any_runs_from(running, path, control))
                return stop_untouched(log, name, in_use_error(name, rules.attendance));
            return {};
        }
        if (!someone_may_be_saving(asked, running, control)) return {};
        if (rules.attendance == Attendance::Unattended)
            return stop_untouched(log, name, in_use_error(name, rules.attendance));
        const Error saving = close_wait_error(name);
        if (hooks.prompt(format_retry_prompt(close_wait_action_text(name), saving)) != MessageBoxAnswer::Retry)
            return stop_untouched(log, name, saving);
    }
}

// One kill attempt: every copy is tried even after one failed, so each
// failure gets its own record.
Result<void> kill_copies(const Log& log, const std::u16string& path, const std::string& name,
                         const ProcessControl& control, std::uint32_t attempt) {
    log.info(attempt_record(KILL_PROCESSES_STEP, "", attempt));
    ASSIGN_OR_RETURN(const std::vector<ProcessEntry> list, control.list());
    std::vector<Error> errors;
    for (const ProcessEntry& entry : list) {
        if (!is_process_name(entry.name, name)) continue;
        if (auto killed = kill_process_if_found(log, entry, path, control); !killed) errors.push_back(killed.error());
    }
    if (errors.empty()) return {};
    for (const Error& e : errors) log.warn(record_text(KILL_ERROR_RECORD, e.text()));
    return fail(errors.front());
}

Result<void> kill_phase(const Log& log, const std::u16string& path, const std::string& name,
                        const RetryHooks& hooks, const ProcessControl& control) {
    return retry_operation(hooks, KILL_PROCESSES_STEP, "",
                           [&](std::uint32_t attempt) { return kill_copies(log, path, name, control, attempt); });
}

// Whether a copy of the helper at `path` shows a main window now. A listing
// that fails says nothing; the kill phase lists again and retries.
bool helper_shows_a_window(const std::u16string& path, const std::string& name, const ProcessControl& control) {
    auto list = control.list();
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [&](const ProcessEntry& entry) {
        return is_process_name(entry.name, name) && runs_from(entry.pid, path, control) &&
               control.has_main_window(entry.pid);
    });
}

} // namespace

Result<void> wait_and_kill_processes(const Log& log, const std::u16string& executable_path,
                                     const RetryHooks& hooks, const ProcessControl& control,
                                     const CloseRules& rules) {
    ASSIGN_OR_RETURN(const std::string name, process_name_of(executable_path));
    RETURN_IF_ERROR(wait_for_exit(log, executable_path, name, hooks, control, rules));
    return kill_phase(log, executable_path, name, hooks, control);
}

Result<void> end_helper_processes(const Log& log, const std::u16string& executable_path, const RetryHooks& hooks,
                                  const ProcessControl& control, const CloseRules& rules) {
    ASSIGN_OR_RETURN(const std::string name, process_name_of(executable_path));
    if (helper_shows_a_window(executable_path, name, control))
        return wait_and_kill_processes(log, executable_path, hooks, control, rules);
    return kill_phase(log, executable_path, name, hooks, control);
}

Result<void> kill_conflicting_processes(const Log& log, const std::u16string& executable_path,
                                        const RetryHooks& hooks, const ProcessControl& control) {
    ASSIGN_OR_RETURN(const std::string name, process_name_of(executable_path));
    return kill_phase(log, executable_path, name, hooks, control);
}
