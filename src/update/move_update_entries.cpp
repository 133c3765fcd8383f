#include "update/move_update_entries.h"

#include "base/win_path.h"

Result<void> move_update_entries(const UpdateEnv& env, const std::u16string& app_folder,
                                 const std::u16string& update_folder) {
    auto entries = read_folder(env.fs, update_folder);
    if (!entries) return fail(entries.error());
    for (const FolderEntry& entry : *entries) {
        auto name = utf16_to_utf8(entry.name);
        if (!name) return fail(Error::other("Could not get entry name"));
        std::string quoted = quote_escaped(*name);
        std::u16string from = join_path(update_folder, entry.name);
        std::u16string to = join_path(app_folder, entry.name);
        auto moved = retry_operation(env.retry, MOVE_UPDATE_ENTRY_STEP, quoted, [&](std::uint32_t attempt) {
            env.log.info(attempt_record(MOVE_UPDATE_ENTRY_STEP, quoted, attempt));
            return env.fs.move_replacing(from, to);
        });
        if (!moved) return moved;
    }
    env.log.info(std::string(DELETE_UPDATE_FOLDER_RECORD) + shown(update_folder));
    return remove_folder_tree(env.fs, update_folder);
}
