#include "update/move_update_entries.h"

#include <algorithm>

#include "base/text.h"
#include "base/win_path.h"
#include "update/folder_tree.h"
#include "update/kept_entries.h"
#include "update/update_steps.h"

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
        bool taken =
            std::ranges::any_of(entries, [&](const FolderEntry& e) { return same_name_ignoring_case(e.name, name); });
        if (!taken) return name;
    }
}

Result<void> rename_retried(const UpdateContext& context, const RetryStep& step, const std::string& subject,
                            const std::u16string& from, const std::u16string& to) {
    return retry_operation(context.retry, step, subject, [&](std::uint32_t attempt) {
        context.log.info(attempt_record(step, subject, attempt));
        return context.fs.move_replacing(from, to);
    });
}

Result<void> move_folder(const UpdateContext& context, const std::u16string& from, const std::u16string& to,
                         std::uint32_t attributes);

// A folder in one rename where it can be (move_folder), every other entry
// renamed through the retries; `subject` names it in the records.
Result<void> move_entry(const UpdateContext& context, const FolderEntry& entry, const std::u16string& from,
                        const std::u16string& to, const std::string& subject) {
    if (entry.kind() != EntryKind::Directory) return rename_retried(context, MOVE_UPDATE_ENTRY_STEP, subject, from, to);
    context.log.info(attempt_record(MOVE_UPDATE_ENTRY_STEP, subject, 1));
    return move_folder(context, from, to, entry.attributes);
}

// Moves the folder's entries into `to`, which exists.
Result<void> move_entries_one_by_one(const UpdateContext& context, const std::u16string& from,
                                     const std::u16string& to) {
    ASSIGN_OR_RETURN(const auto entries, read_folder(context.fs, from));
    for (const FolderEntry& entry : entries) {
        std::u16string source = join_path(from, entry.name);
        RETURN_IF_ERROR(move_entry(context, entry, source, join_path(to, entry.name), utf16_to_utf8_lossy(source)));
    }
    return {};
}

// One rename of the whole folder; when the system refuses it (an open file
// below it), the folder is made at `to` and filled entry by entry. What stays
// of `from` goes with the update folder.
Result<void> move_folder(const UpdateContext& context, const std::u16string& from, const std::u16string& to,
                         std::uint32_t attributes) {
    if (context.fs.move_replacing(from, to)) return {};
    context.log.info(record_text(MOVE_ONE_BY_ONE_RECORD, utf16_to_utf8_lossy(from)));
    const std::string shown_to = utf16_to_utf8_lossy(to);
    auto made = retry_operation(context.retry, MOVE_UPDATE_ENTRY_STEP, shown_to,
                                [&](std::uint32_t) { return context.fs.create_folder(to); });
    if (!made) return made;
    RETURN_IF_ERROR(move_entries_one_by_one(context, from, to));
    // The attributes last: a read-only folder takes new entries, but the
    // system would refuse its removal later on.
    const std::uint32_t own = attributes & ~(ATTRIBUTE_DIRECTORY | ATTRIBUTE_REPARSE_POINT);
    if (own != 0) return context.fs.set_attributes(to, attributes);
    return {};
}

// Whether `there`, the entry of the application folder that `incoming` of
// the update folder would replace, is in its way for good.
bool stays_in_the_way(const FolderEntry& incoming, const FolderEntry& there) {
    bool folder_involved = incoming.has_directory_attribute() || there.has_directory_attribute();
    bool stays = is_kept_top_level_name(there.name) || is_link(there.kind());
    return (stays && folder_involved) || is_uninstaller_file_name(there.name);
}

} // namespace

Result<void> check_update_entries_can_land(const UpdateContext& context, const std::u16string& app_folder,
                                           const std::u16string& update_folder) {
    ASSIGN_OR_RETURN(const auto entries, read_folder(context.fs, update_folder));
    for (const FolderEntry& entry : entries) {
        // Everything else of the application folder is gone by the time the
        // entries move; only what the update keeps can be in the way.
        auto there = context.fs.entry_of(join_path(app_folder, entry.name));
        if (!there) {
            if (is_not_found(there.error())) continue;
            return fail(there.error());
        }
        if (!stays_in_the_way(entry, *there)) continue;
        ASSIGN_OR_RETURN(const std::string name, entry_name_text(entry.name));
        std::string error = "Update folder entry " + quote_escaped(name) + " cannot replace the kept entry " +
                            utf16_to_utf8_lossy(join_path(app_folder, there->name));
        // The one wiring mistake of an installer script that only an update shows.
        if (there->name == TOOLS_FOLDER_NAME) error += TOOLS_THROUGH_UPDATE_FOLDER_FIX;
        return fail(Error::other(error));
    }
    return {};
}

Result<void> check_update_folders_can_move(const UpdateContext& context, const std::u16string& update_folder) {
    ASSIGN_OR_RETURN(const auto entries, read_folder(context.fs, update_folder));
    const std::u16string parked = join_path(update_folder, unused_name(entries));
    for (const FolderEntry& entry : entries) {
        // Links move as links, whatever is open below what they lead to.
        if (entry.kind() != EntryKind::Directory) continue;
        const std::u16string folder = join_path(update_folder, entry.name);
        RETURN_IF_ERROR(rename_retried(context, CHECK_MOVE_STEP, utf16_to_utf8_lossy(folder), folder, parked));
        RETURN_IF_ERROR(rename_retried(context, CHECK_MOVE_STEP, utf16_to_utf8_lossy(parked), parked, folder));
    }
    return {};
}

Result<void> move_update_entries(const UpdateContext& context, const std::u16string& app_folder,
                                 const std::u16string& update_folder) {
    ASSIGN_OR_RETURN(const auto entries, read_folder(context.fs, update_folder));
    for (const FolderEntry& entry : entries) {
        ASSIGN_OR_RETURN(const std::string name, entry_name_text(entry.name));
        RETURN_IF_ERROR(move_entry(context, entry, join_path(update_folder, entry.name),
                                   join_path(app_folder, entry.name), quote_escaped(name)));
    }
    context.log.info(record_text(DELETE_UPDATE_FOLDER_RECORD, utf16_to_utf8_lossy(update_folder)));
    return remove_folder_tree(context.fs, update_folder);
}
