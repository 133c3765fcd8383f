/*
 * Runs the update as a chain in which the first failing step returns at once and skips the rest.
 * do_update turns the code path into the uninstall log's path, from which move_update derives both
 * folders again. The checks of the update folder precede the deletion, so a failure there leaves
 * the old installation in place.
 */
#include "update/update_sequence.h"

#include "base/text.h"
#include "base/win_path.h"
#include "update/collect_old_installation.h"
#include "update/delete_old_installation.h"
#include "update/move_update_entries.h"
#include "update/patch_uninstdat.h"
#include "update/update_folder_links.h"
#include "update/update_paths.h"
#include "update/update_steps.h"

namespace {

// For log records only: paths are built from UPDATE_FOLDER_NAME itself.
const std::string UPDATE_FOLDER_TEXT = utf16_to_utf8_lossy(UPDATE_FOLDER_NAME);

} // namespace

Result<void> do_update(const UpdateContext& context, const std::u16string& code_path) {
    context.log.info(record_text(DO_UPDATE_RECORD, utf16_to_utf8_lossy(code_path), UPDATE_FOLDER_TEXT));
    // The folder as the system reads it ("C:\App.\" is "C:\App"): that is the
    // folder the installer wrote into the uninstall log's records.
    ASSIGN_OR_RETURN(const std::u16string& app_folder, application_folder_of(path_as_system_reads(code_path)));
    const std::u16string uninstall_log_path = join_path(app_folder, UNINSTALL_LOG_NAME);
    RETURN_IF_ERROR(move_update(context, uninstall_log_path));
    // Reached only after a successful move. No result is taken from the patch, so do_update still
    // reports success.
    patch_uninstdat(context.log, uninstall_log_path);
    return {};
}

Result<void> move_update(const UpdateContext& context, const std::u16string& uninstall_log_path) {
    context.log.info(record_text(MOVE_UPDATE_RECORD, utf16_to_utf8_lossy(uninstall_log_path), UPDATE_FOLDER_TEXT));
    ASSIGN_OR_RETURN(const std::u16string& app_folder, application_folder_of(uninstall_log_path));
    const std::u16string update_folder = join_path(app_folder, UPDATE_FOLDER_NAME);

    // Fails when the update folder is missing, which ends the update before anything is deleted.
    ASSIGN_OR_RETURN(const std::uint32_t attributes, context.fs.attributes(update_folder));
    if (!(attributes & ATTRIBUTE_DIRECTORY)) return fail(Error::other("Update folder is not a directory"));
    RETURN_IF_ERROR(check_update_entries_can_land(context, app_folder, update_folder));
    RETURN_IF_ERROR(check_update_folder_links(context, update_folder));
    RETURN_IF_ERROR(check_update_folders_can_move(context, update_folder));

    // An error from collecting or deleting returns before move_update_entries, so the new
    // version's entries have not been moved into place by then.
    ASSIGN_OR_RETURN(auto old, collect_old_installation(context, app_folder));
    RETURN_IF_ERROR(delete_old_installation(context, std::move(old)));
    return move_update_entries(context, app_folder, update_folder);
}
