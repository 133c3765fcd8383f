#include "update/folder_check.h"

#include "base/text.h"
#include "base/win_path.h"
#include "update/entry_kind.h"
#include "update/folder_tree.h"
#include "update/update_driver.h"

namespace {

// One line: what is refused, the path, and the system's reason when there is
// one. Out of line: the check's texts are many, and the program is small.
[[gnu::noinline]] Error refusal(std::string_view what, const std::u16string& path, const Error* reason = nullptr) {
    std::string text(what);
    text += utf16_to_utf8_lossy(path);
    if (reason) {
        text += ": ";
        text += reason->text();
    }
    return Error::other(std::move(text));
}

// The refusals that more than one check gives, each followed by the path.
constexpr std::string_view COULD_NOT_LOOK_AT = "Could not look at ";
constexpr std::string_view COULD_NOT_RESOLVE = "Could not resolve ";
constexpr std::string_view ENTRY_IS_A_LINK = "The application folder's entry is a link: ";

// `folder\name` is the entry itself, no link: neither a link the system
// knows, nor one that Wine lists as the file or folder it leads to (whose
// resolved name is its target's). False when there is no such entry.
Result<bool> exists_as_no_link(UpdateFileSystem& fs, const std::u16string& folder, std::u16string_view name) {
    const std::u16string path = join_path(folder, name);
    auto entry = fs.entry_of(path);
    if (!entry) {
        if (is_not_found(entry.error())) return false;
        return fail(refusal(COULD_NOT_LOOK_AT, path, &entry.error()));
    }
    if (entry->kind() == EntryKind::Symlink || entry->kind() == EntryKind::UntaggedLink)
        return fail(refusal(ENTRY_IS_A_LINK, path));
    auto folder_name = fs.resolved_name(folder);
    if (!folder_name) return fail(refusal(COULD_NOT_RESOLVE, folder, &folder_name.error()));
    auto entry_name = fs.resolved_name(path);
    if (!entry_name) return fail(refusal(COULD_NOT_RESOLVE, path, &entry_name.error()));
    if (!resolves_to_itself(*entry_name, *folder_name, name)) return fail(refusal(ENTRY_IS_A_LINK, path));
    return true;
}

} // namespace

Result<void> check_folder_for_install(const std::u16string& given, const AppFolderCalls& calls, UpdateFileSystem& fs) {
    if (!is_absolute_path(given)) return fail(refusal("The folder needs to be absolute. Instead got: ", given));
    if (auto judged = check_application_folder(given, given, calls); !judged)
        return fail(Error::other(judged.error().message()));
    // Read as the system reads the installer's argument ("C:\App.\" is "C:\App").
    const std::u16string folder = path_as_system_reads(given);
    auto self = fs.entry_of(folder);
    if (!self) {
        if (is_not_found(self.error())) return {};
        return fail(refusal(COULD_NOT_LOOK_AT, given, &self.error()));
    }
    if (self->kind() == EntryKind::File) return fail(refusal("The application folder is a file: ", given));
    bool update_folder_left = false;
    for (std::u16string_view name : INSTALLER_WRITTEN_ENTRIES) {
        ASSIGN_OR_RETURN(const bool exists, exists_as_no_link(fs, folder, name));
        if (name == UPDATE_FOLDER_NAME) update_folder_left = exists;
    }
    if (!update_folder_left) return {};
    const std::u16string update_folder = join_path(folder, UPDATE_FOLDER_NAME);
    if (auto removed = remove_folder_tree(fs, update_folder); !removed)
        return fail(refusal("Could not remove the update folder of an interrupted update ", update_folder,
                            &removed.error()));
    return {};
}
