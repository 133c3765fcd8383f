#include "update/update_sequence.h"

#include <optional>

#include "base/win_path.h"
#include "update/move_update_entries.h"
#include "update/old_installation.h"
#include "update/patch_uninstdat.h"
#include "update/update_folder_links.h"

namespace {

Result<std::u16string> parent_folder(const std::u16string& path) {
    auto parent = parent_path(path);
    if (!parent) return fail(Error::other("Could not get parent path of uninstdat"));
    return *parent;
}

const std::string UPDATE_FOLDER_TEXT = utf16_to_utf8_lossy(UPDATE_FOLDER_NAME);

} // namespace

Result<void> do_update(const UpdateEnv& env, const std::u16string& code_path) {
    env.log.info(std::string(DO_UPDATE_RECORD) + utf16_to_utf8_lossy(code_path) + ", " + UPDATE_FOLDER_TEXT);
    // The folder as the system reads it ("C:\App.\" is "C:\App"): that is the
    // folder the installer wrote into the uninstall log's records.
    auto app_folder = parent_folder(path_as_system_reads(code_path));
    if (!app_folder) return fail(app_folder.error());
    std::u16string uninstdat = join_path(*app_folder, UNINSTALL_LOG_NAME);
    if (auto moved = move_update(env, uninstdat); !moved) return moved;
    patch_uninstdat(env.log, uninstdat);
    return {};
}

Result<void> move_update(const UpdateEnv& env, const std::u16string& uninstdat_path) {
    env.log.info(std::string(MOVE_UPDATE_RECORD) + utf16_to_utf8_lossy(uninstdat_path) + ", " + UPDATE_FOLDER_TEXT);
    auto app_folder = parent_folder(uninstdat_path);
    if (!app_folder) return fail(app_folder.error());
    std::u16string update_folder = join_path(*app_folder, UPDATE_FOLDER_NAME);

    auto attributes = env.fs.attributes(update_folder);
    if (!attributes) return fail(attributes.error());
    if (!(*attributes & ATTRIBUTE_DIRECTORY)) return fail(Error::other("Update folder is not a directory"));
    if (auto lands = check_update_entries_can_land(env, *app_folder, update_folder); !lands) return lands;
    if (auto links = check_update_folder_links(env, update_folder); !links) return links;
    if (auto movable = check_update_folders_can_move(env, update_folder); !movable) return movable;

    auto old = collect_old_installation(env, *app_folder);
    if (!old) return fail(old.error());
    if (auto deleted = delete_old_installation(env, std::move(*old)); !deleted) return deleted;
    return move_update_entries(env, *app_folder, update_folder);
}
