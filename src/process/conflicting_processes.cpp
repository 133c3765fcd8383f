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

std::string close_wait_action_text(const std::string& name) { return "waiting for " + name + " to close"; }

Error close_wait_error(const std::string& name) {
    return Error::other(name + " is still open and may be waiting for you to save your work. Close it, then choose "
                               "Retry; Cancel ends it.");
}

namespace {

bool is_copy(const ProcessEntry& entry, const std::string& name) { return entry.name == name; }

std::vector<std::uint32_t> copies_in(const std::vector<ProcessEntry>& list, const std::string& name) {
    std::vector<std::uint32_t> pids;
    for (const ProcessEntry& entry : list)
        if (is_copy(entry, name)) pids.push_back(entry.pid);
    return pids;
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
        auto executable = control.executable_path(pid);
        if (!executable || !same_path(*executable, path)) continue;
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
        log.info("Checking for running " + name + " processes... (attempt " + std::to_string(n) + ")");
        auto list = control.list();
        if (!list) return fail(list.error());
        std::vector<std::uint32_t> copies = copies_in(*list, name);
        if (copies.empty()) {
            log.info(name + " is not running");
            return copies;
        }
        if (first_round && n == 1) asked = ask_copies_to_close(log, copies, name, path, control);
        if (n >= WAIT_CHECK_LIMIT) {
            log.info("Gave up waiting for " + name + " to exit");
            return copies;
        }
        log.info(name + " is running, wait a bit");
        control.wait_for_exit(copies, WAIT_PAUSE_MS);
    }
}

// A copy that got the close request and still shows a window after the
// checks is most likely asking its user something (to save a document); the
// user decides whether to wait for it once more or have it ended.
bool someone_may_be_saving(const std::vector<std::uint32_t>& asked, const std::vector<std::uint32_t>& running,
                           const ProcessControl& control) {
    return std::any_of(asked.begin(), asked.end(), [&](std::uint32_t pid) {
        return std::find(running.begin(), running.end(), pid) != running.end() && control.has_main_window(pid);
    });
}

Result<void> wait_for_exit(const Log& log, const std::u16string& path, const std::string& name,
                           const RetryHooks& hooks, const ProcessControl& control) {
    std::vector<std::uint32_t> asked;
    for (bool first_round = true;; first_round = false) {
        auto running = wait_round(log, path, name, control, first_round, asked);
        if (!running) return fail(running.error());
        if (!someone_may_be_saving(asked, *running, control)) return {};
        const std::string prompt = format_retry_prompt(close_wait_action_text(name), close_wait_error(name));
        if (hooks.prompt(prompt) != MessageBoxAnswer::Retry) return {};
    }
}

// One kill attempt: every copy is tried even after one failed, so each
// failure gets its own record.
Result<void> kill_copies(const Log& log, const std::u16string& path, const std::string& name,
                         const ProcessControl& control, std::uint32_t attempt) {
    log.info("Checking for possible conflicting running processes... (attempt " + std::to_string(attempt) + ")");
    auto list = control.list();
    if (!list) return fail(list.error());
    std::vector<Error> errors;
    for (const ProcessEntry& entry : *list) {
        if (!is_copy(entry, name)) continue;
        if (auto killed = control.kill_if_found(log, entry, path); !killed) errors.push_back(killed.error());
    }
    if (errors.empty()) return {};
    for (const Error& e : errors) log.warn("Kill error " + e.text());
    return fail(errors.front());
}

Result<void> kill_phase(const Log& log, const std::u16string& path, const std::string& name,
                        const RetryHooks& hooks, const ProcessControl& control) {
    return retry_operation(hooks, KILL_PROCESSES_STEP, "",
                           [&](std::uint32_t attempt) { return kill_copies(log, path, name, control, attempt); });
}

} // namespace

Result<void> wait_and_kill_processes(const Log& log, const std::u16string& executable_path,
                                     const RetryHooks& hooks, const ProcessControl& control) {
    auto name = process_name_of(executable_path);
    if (!name) return fail(name.error());
    if (auto waited = wait_for_exit(log, executable_path, *name, hooks, control); !waited) return waited;
    return kill_phase(log, executable_path, *name, hooks, control);
}

Result<void> kill_conflicting_processes(const Log& log, const std::u16string& executable_path,
                                        const RetryHooks& hooks, const ProcessControl& control) {
    auto name = process_name_of(executable_path);
    if (!name) return fail(name.error());
    return kill_phase(log, executable_path, *name, hooks, control);
}
