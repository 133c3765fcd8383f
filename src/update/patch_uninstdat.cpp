#include "update/patch_uninstdat.h"

#include <optional>

#include "base/text.h"
#include "base/win_path.h"
#include "model/header.h"
#include "model/log_summary.h"
#include "model/uninstall_log.h"
#include "update/update_paths.h"
#include "update/update_steps.h"

namespace {

struct Failure {
    Error error;
    std::optional<Error> cause;  // the system's reason, where the error names only what failed
};

void log_what_was_read(const Log& log, const Header& header) {
    log.info(record_text(HEADER_RECORD, header_text(header)));
    // Every counted record has been read when this is logged.
    log.info(record_text(NUM_RECS_RECORD, std::to_string(header.num_recs)));
}

// One pass through the log into its temporary file; the records are logged
// once the pass has ended, in the order of reading, rebasing and writing the
// whole log, and before the new log replaces the old one.
std::optional<Failure> patch(const Log& log, const std::u16string& uninstall_log_path) {
    auto app_folder = application_folder_of(uninstall_log_path);
    if (!app_folder) {
        // Nothing to rebase onto; a log that cannot be read still says so first.
        auto summary = summarize_uninstall_log(uninstall_log_path);
        if (!summary) return Failure{summary.error(), std::nullopt};
        log_what_was_read(log, summary->header);
        return Failure{app_folder.error(), std::nullopt};
    }
    const std::u16string update_folder = join_path(*app_folder, UPDATE_FOLDER_NAME);
    auto rewrite = rewrite_uninstall_log(uninstall_log_path, update_folder);
    if (!rewrite) return Failure{rewrite.error(), std::nullopt};
    log_what_was_read(log, rewrite->header);
    log.info(record_text(UPDATING_UNINSTALL_FILE_RECORD, utf16_to_utf8_lossy(uninstall_log_path)));
    if (!rewrite->new_log) return Failure{rewrite->new_log.error(), rewrite->cause};
    // Paths written in another form than the code path's (another case,
    // "C:/", doubled separators) are not rebased; the uninstaller would then
    // look for the moved files in the update folder.
    if (rewrite->counts.path_records > 0 && rewrite->counts.rebased_records == 0)
        log.warn("No path record of " + utf16_to_utf8_lossy(uninstall_log_path) + " lies under the update folder " +
                 utf16_to_utf8_lossy(update_folder) + ": nothing was rebased onto " + utf16_to_utf8_lossy(*app_folder));
    if (auto r = rewrite->new_log->commit(); !r) return Failure{r.error(), std::nullopt};
    return std::nullopt;
}

} // namespace

void patch_uninstdat(const Log& log, const std::u16string& uninstall_log_path) {
    if (auto failure = patch(log, uninstall_log_path)) {
        log.warn(record_text(PATCH_FAILED_RECORD));
        log.warn(failure->error.text());
        if (failure->cause) log.warn(failure->cause->text());
    }
}
