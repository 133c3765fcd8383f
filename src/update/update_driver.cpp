#include "update/update_driver.h"

#include <exception>

#include "base/messages.h"
#include "base/text.h"
#include "base/version.h"
#include "base/win_path.h"
#include "update/entry_kind.h"
#include "update/update_lock_name.h"
#include "update/update_paths.h"
#include "update/update_steps.h"

namespace {

// The code path names the application's executable, a file. An update that
// was interrupted while the old installation was being deleted may have taken
// that file already; run again, it must still go through, and the update
// folder holding the file is what tells the case apart from a wrong path.
Result<void> check_code_path_exists(const Log& log, const std::u16string& code_path, const DriverCalls& calls) {
    if (auto attributes = calls.attributes(code_path)) {
        if (*attributes & ATTRIBUTE_DIRECTORY)
            return fail(Error::argument("Code path is a folder, not a file: " + utf16_to_utf8_lossy(code_path)));
        return {};
    }
    auto app_folder = parent_path(code_path);
    auto name = file_name(code_path);
    if (app_folder && name) {
        std::u16string in_update = join_path(join_path(*app_folder, UPDATE_FOLDER_NAME), *name);
        if (auto attributes = calls.attributes(in_update); attributes && !(*attributes & ATTRIBUTE_DIRECTORY)) {
            log.info(record_text(INTERRUPTED_UPDATE_RECORD, utf16_to_utf8_lossy(in_update)));
            return {};
        }
    }
    return fail(Error::argument("Code path doesn't seem to exist: " + utf16_to_utf8_lossy(code_path)));
}

[[gnu::noinline]] Error not_an_application_folder(const std::u16string& folder) {
    return Error::argument("The application folder is a drive root or a system folder: " + utf16_to_utf8_lossy(folder));
}

Result<void> lock_application_folder(const std::u16string& folder, const std::u16string& lock_name,
                                     const DriverCalls& calls) {
    auto locked = calls.lock_update(lock_name);
    if (!locked)
        return fail(Error::other("Could not take the update lock of the application folder " +
                                 utf16_to_utf8_lossy(folder) + ": " + locked.error().text()));
    if (!*locked)
        return fail(
            Error::other("Another update of this application folder is running: " + utf16_to_utf8_lossy(folder)));
    return {};
}

Result<void> steps(const Log& log, const std::vector<std::u16string>& args, const DriverCalls& calls) {
    const std::u16string& code_path = args[1];
    RETURN_IF_ERROR(check_code_path_is_absolute(code_path));
    RETURN_IF_ERROR(check_code_path_exists(log, code_path, calls));
    // A code path without a parent (a root) gives an empty folder, which the
    // rule refuses as it refuses every path that is not absolute: past this
    // check the application folder exists.
    const std::optional<std::u16string> parent = parent_path(code_path);
    ASSIGN_OR_RETURN(const std::u16string& lock_name,
                     check_application_folder(parent.value_or(u""), parent.value_or(code_path), calls.app_folder));
    const std::u16string& app_folder = *parent;
    ASSIGN_OR_RETURN(const bool silent, parse_silent_flag(args[2]));
    // Held for the rest of the run: a second updater of the folder (Setup
    // started twice) would list it while this one moves the new version in.
    RETURN_IF_ERROR(lock_application_folder(app_folder, lock_name, calls));

    RETURN_IF_ERROR(calls.wait_and_kill_processes(log, code_path));
    for (std::u16string_view helper : HELPER_EXECUTABLES)
        RETURN_IF_ERROR(calls.kill_conflicting_processes(log, join_path(app_folder, helper)));

    log.info(record_text(VERSION_RECORD, VERSION_TEXT));
    log.info(record_text(UPDATE_START_RECORD, silent ? "true" : "false"));
    ASSIGN_OR_RETURN(const std::uint32_t window, calls.start_progress_window(silent));
    // A failed update leaves the window up behind the failure report.
    RETURN_IF_ERROR(calls.do_update(log, code_path));
    calls.close_progress_window(window);
    return {};
}

} // namespace

Result<void> check_code_path_is_absolute(const std::u16string& code_path) {
    if (is_absolute_path(code_path)) return {};
    return fail(Error::argument("Code path needs to be absolute. Instead got: " + utf16_to_utf8_lossy(code_path)));
}

// The update deletes everything in the application folder but a few kept
// names, so the folder must be the application's own. It is judged both as
// given and by every name the system resolves it to (a link, a short name or
// a drive letter can lead to a system folder).
Result<std::u16string> check_application_folder(const std::u16string& folder, const std::u16string& shown_folder,
                                                const AppFolderCalls& calls) {
    auto refused = [&] { return fail(not_an_application_folder(shown_folder)); };
    if (!is_absolute_path(folder)) return refused();
    const ProtectedFolders protected_folders = calls.protected_folders();
    // Judged as given first: a share's root is refused without asking the share.
    if (!may_be_application_folder(folder, protected_folders)) return refused();
    const std::vector<std::u16string> resolved = calls.resolved_names(folder);
    for (const std::u16string& name : resolved)
        if (!may_be_application_folder(name, protected_folders)) return refused();
    if (auto identity = calls.identity(folder)) return update_lock_name(*identity);
    return update_lock_name(resolved.empty() ? folder : resolved.front());
}

Result<bool> parse_silent_flag(const std::u16string& flag) {
    if (flag == u"true") return true;
    if (flag == u"false") return false;
    return fail(Error::argument("Silent needs to be true or false. Instead got: " + utf16_to_utf8_lossy(flag)));
}

int drive_update(const Log& log, const std::u16string& log_path, const std::vector<std::u16string>& args,
                 const DriverCalls& calls) {
    log.info(record_text(STARTING_RECORD, utf16_to_utf8_lossy(args[1]), utf16_to_utf8_lossy(args[2])));
    Result<void> done;
    try {
        done = steps(log, args, calls);
    } catch (...) {
        // Nothing is meant to be thrown across the modules. Should anything
        // be all the same (an allocation that fails, say), the update ends as
        // every failed one does, while its log is still there for the record.
        done = fail(Error::other(unexpected_error_text()));
    }
    if (!done) {
        log.error(done.error().text());
        if (done.error().kind() == ErrorKind::InUse && calls.show_in_use_report) {
            calls.show_in_use_report(utf16_to_utf8_lossy(log_path), done.error());
            return UPDATE_IN_USE;
        }
        calls.show_failure_report(utf16_to_utf8_lossy(log_path));
        return done.error().kind() == ErrorKind::InUse ? UPDATE_IN_USE : UPDATE_FAILED;
    }
    log.info(record_text(UPDATE_SUCCESS_RECORD));
    return UPDATE_SUCCEEDED;
}

std::string unexpected_error_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return std::string("Unexpected error: ") + e.what();
    } catch (...) {
        return "Unexpected error: unknown exception";
    }
}

std::string log_unavailable_text(const std::u16string& failed_path, const Error& reason) {
    std::string text = std::string(FAILURE_REPORT_FIRST_LINE) + "\n\n";
    if (failed_path.empty())
        text += "The update was not started: no folder for its log file could be found.";
    else
        text += "The update was not started because its log file could not be created:\n\n" +
                utf16_to_utf8_lossy(failed_path);
    return text + "\n\n" + reason.text();
}
