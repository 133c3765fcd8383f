#include "update/move_update_entries.h"

#include <algorithm>

#include "base/win_path.h"

namespace {

// Letter case as the file system ignores it, enough for a name of our own.
bool same_name_ignoring_case(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return std::ranges::equal(a, b, [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// A name that no entry of the folder has, in any letter case.
std::u16string unused_name(const std::vector<FolderEntry>& entries) {
    for (unsigned n = 0;; ++n) {
        std::u16string name = u"~move-check";
        if (n > 0) name += *utf8_to_utf16(std::to_string(n));
        bool taken = std::ranges::any_of(entries, [&](const FolderEntry& e) { return same_name_ignoring_case(e.name, name); });
        if (!taken) return name;
    }
}

Result<void> rename_retried(const UpdateEnv& env, const RetryStep& step, const std::string& subject,
                            const std::u16string& from, const std::u16string& to) {
    return retry_operation(env.retry, step, subject, [&](std::uint32_t attempt) {
        env.log.info(attempt_record(step, subject, attempt));
        return env.fs.move_replacing(from, to);
    });
}

Result<void> move_folder(const UpdateEnv& env, const std::u16string& from, const std::u16string& to,
                         std::uint32_t attributes);

// A folder in one rename where it can be (move_folder), every other entry
// renamed through the retries; `subject` names it in the records.
Result<void> move_entry(const UpdateEnv& env, const FolderEntry& entry, const std::u16string& from,
                        const std::u16string& to, const std::string& subject) {
    if (entry.kind() != EntryKind::Directory) return rename_retried(env, MOVE_UPDATE_ENTRY_STEP, subject, from, to);
    env.log.info(attempt_record(MOVE_UPDATE_ENTRY_STEP, subject, 1));
    return move_folder(env, from, to, entry.attributes);
}

// Moves the folder's entries into `to`, which exists.
Result<void> move_entries_one_by_one(const UpdateEnv& env, const std::u16string& from, const std::u16string& to) {
    auto entries = read_folder(env.fs, from);
    if (!entries) return fail(entries.error());
    for (const FolderEntry& entry : *entries) {
        std::u16string source = join_path(from, entry.name);
        if (auto moved = move_entry(env, entry, source, join_path(to, entry.name), utf16_to_utf8_lossy(source)); !moved) return moved;
    }
    return {};
}

// One rename of the whole folder; when the system refuses it (an open file
// below it), the folder is made at `to` and filled entry by entry. What stays
// of `from` goes with the update folder.
Result<void> move_folder(const UpdateEnv& env, const std::u16string& from, const std::u16string& to,
                         std::uint32_t attributes) {
    if (env.fs.move_replacing(from, to)) return {};
    env.log.info(std::string(MOVE_ONE_BY_ONE_RECORD) + utf16_to_utf8_lossy(from));
    const std::string shown_to = utf16_to_utf8_lossy(to);
    auto made = retry_operation(env.retry, MOVE_UPDATE_ENTRY_STEP, shown_to,
                                [&](std::uint32_t) { return env.fs.create_folder(to); });
    if (!made) return made;
    if (auto filled = move_entries_one_by_one(env, from, to); !filled) return filled;
    // The attributes last: a read-only folder takes new entries, but the
    // system would refuse its removal later on.
    const std::uint32_t own = attributes & ~(ATTRIBUTE_DIRECTORY | ATTRIBUTE_REPARSE_POINT);
    if (own != 0) return env.fs.set_attributes(to, attributes);
    return {};
}

} // namespace

Result<void> check_update_folders_can_move(const UpdateEnv& env, const std::u16string& update_folder) {
    auto entries = read_folder(env.fs, update_folder);
    if (!entries) return fail(entries.error());
    const std::u16string parked = join_path(update_folder, unused_name(*entries));
    for (const FolderEntry& entry : *entries) {
        // Links move as links, whatever is open below what they lead to.
        if (entry.kind() != EntryKind::Directory) continue;
        const std::u16string folder = join_path(update_folder, entry.name);
        if (auto away = rename_retried(env, CHECK_MOVE_STEP, utf16_to_utf8_lossy(folder), folder, parked); !away) return away;
        if (auto back = rename_retried(env, CHECK_MOVE_STEP, utf16_to_utf8_lossy(parked), parked, folder); !back) return back;
    }
    return {};
}

Result<void> move_update_entries(const UpdateEnv& env, const std::u16string& app_folder,
                                 const std::u16string& update_folder) {
    auto entries = read_folder(env.fs, update_folder);
    if (!entries) return fail(entries.error());
    for (const FolderEntry& entry : *entries) {
        auto name = utf16_to_utf8(entry.name);
        if (!name) return fail(Error::other("Could not get entry name"));
        auto moved = move_entry(env, entry, join_path(update_folder, entry.name), join_path(app_folder, entry.name),
                                quote_escaped(*name));
        if (!moved) return moved;
    }
    env.log.info(std::string(DELETE_UPDATE_FOLDER_RECORD) + utf16_to_utf8_lossy(update_folder));
    return remove_folder_tree(env.fs, update_folder);
}
