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

namespace {

bool is_copy(const ProcessEntry& entry, const std::string& name) { return entry.name == name; }

// Copies elsewhere, and copies whose executable cannot be read, are not
// asked: the same rule as the kill's. Nothing here can fail the update; the
// kill phase deals with whatever stays.
void ask_copies_to_close(const Log& log, const std::vector<ProcessEntry>& list, const std::string& name,
                         const std::u16string& path, const ProcessControl& control) {
    std::size_t windows = 0;
    for (const ProcessEntry& entry : list) {
        if (!is_copy(entry, name)) continue;
        auto executable = control.executable_path(entry.pid);
        if (executable && same_path(*executable, path)) windows += control.post_close(entry.pid);
    }
    log.info("Asked " + name + " to close: WM_CLOSE posted to " + std::to_string(windows) + " windows");
}

// Looks at names only (the list carries no paths): a copy in any folder keeps
// it waiting, up to the last check.
Result<void> wait_for_exit(const Log& log, const std::u16string& path, const std::string& name,
                           const ProcessControl& control) {
    for (std::uint32_t n = 1;; ++n) {
        log.info("Checking for running " + name + " processes... (attempt " + std::to_string(n) + ")");
        auto list = control.list();
        if (!list) return fail(list.error());
        if (std::none_of(list->begin(), list->end(), [&](const ProcessEntry& e) { return is_copy(e, name); })) {
            log.info(name + " is not running");
            return {};
        }
        if (n == 1) ask_copies_to_close(log, *list, name, path, control);
        if (n >= WAIT_CHECK_LIMIT) {
            log.info("Gave up waiting for " + name + " to exit");
            return {};
        }
        log.info(name + " is running, wait a bit");
        control.pause(WAIT_PAUSE_MS);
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
    if (auto waited = wait_for_exit(log, executable_path, *name, control); !waited) return waited;
    return kill_phase(log, executable_path, *name, hooks, control);
}

Result<void> kill_conflicting_processes(const Log& log, const std::u16string& executable_path,
                                        const RetryHooks& hooks, const ProcessControl& control) {
    auto name = process_name_of(executable_path);
    if (!name) return fail(name.error());
    return kill_phase(log, executable_path, *name, hooks, control);
}
