/*
 * Tells a link from an ordinary entry by comparing the name the system resolves for it with the
 * folder and name it was listed under. check_update_folder_links scans one level of the update
 * folder and passes each suspect to wait_for_link_removal, which looks again on every attempt and
 * succeeds only once the entry is gone or resolves to itself.
 */
#include "update/update_folder_links.h"

#include "base/text.h"
#include "base/win_path.h"
#include "update/folder_tree.h"
#include "update/update_steps.h"

Error link_in_old_installation(const std::u16string& path) {
    return Error::other(
        "The old installation holds a link, which the update cannot remove without touching its target: " +
        utf16_to_utf8_lossy(path));
}

Error link_in_update_folder(const std::u16string& path) {
    return Error::other("The update folder holds a link, which the update cannot move without touching its target: " +
                        utf16_to_utf8_lossy(path));
}

Result<LinkRecheck> wait_for_link_removal(const UpdateContext& context, const std::u16string& path,
                                          const std::u16string& folder_resolved, const std::u16string& name,
                                          Error (*link_error)(const std::u16string& path)) {
    return retry_operation(context.retry, LINK_CHECK_STEP, "", [&](std::uint32_t) -> Result<LinkRecheck> {
        auto resolved = context.fs.resolved_name(path);
        if (!resolved && is_not_found(resolved.error())) return LinkRecheck::Gone;
        if (resolved && resolves_to_itself(*resolved, folder_resolved, name)) return LinkRecheck::NowItself;
        // A resolve error other than not-found ends here too: an entry that cannot be looked at
        // counts as a link still in place.
        Error error = link_error(path);
        context.log.warn(error.text());
        return fail(std::move(error));
    });
}

Result<void> check_update_folder_links(const UpdateContext& context, const std::u16string& update_folder) {
    ASSIGN_OR_RETURN(const FolderEntry self, context.fs.entry_of(update_folder));
    // Checked from the listing, since resolved_name may follow the link: its target would then be
    // the base that the entries are compared with, and they would seem to be in place.
    if (self.kind() == EntryKind::UntaggedLink) return fail(link_in_update_folder(update_folder));
    ASSIGN_OR_RETURN(const std::u16string resolved, context.fs.resolved_name(update_folder));
    ASSIGN_OR_RETURN(const auto entries, read_folder(context.fs, update_folder));
    for (const FolderEntry& entry : entries) {
        // A folder is never a Unix link (Wine lists those as untagged links),
        // and the system renames the links it knows as links.
        EntryKind kind = entry.kind();
        if (kind == EntryKind::Directory || kind == EntryKind::Symlink) continue;
        std::u16string path = join_path(update_folder, entry.name);
        // A link can be listed as a plain file, so a file must prove itself by its resolved name;
        // the remaining kinds go straight to the retry.
        if (kind == EntryKind::File) {
            ASSIGN_OR_RETURN(const std::u16string own, context.fs.resolved_name(path));
            if (resolves_to_itself(own, resolved, entry.name)) continue;
        }
        RETURN_IF_ERROR(wait_for_link_removal(context, path, resolved, entry.name, link_in_update_folder));
    }
    return {};
}
