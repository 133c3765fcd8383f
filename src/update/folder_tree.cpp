#include "base/text.h"
#include "base/win_path.h"
#include "update/update_file_system.h"

Result<std::vector<FolderEntry>> read_folder(UpdateFileSystem& fs, const std::u16string& folder) {
    auto listing = fs.list_folder(folder);
    if (!listing) return fail(listing.error());
    std::vector<FolderEntry> entries;
    for (;;) {
        auto entry = (*listing)->next();
        if (!entry) return fail(entry.error());
        if (!*entry) return entries;
        entries.push_back(std::move(**entry));
    }
}

namespace {

std::u16string_view without_trailing_dots_and_spaces(std::u16string_view name) {
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.remove_suffix(1);
    return name;
}

constexpr std::uint32_t ERROR_CODE_FILE_NOT_FOUND = 2;
constexpr std::uint32_t ERROR_CODE_PATH_NOT_FOUND = 3;
constexpr std::uint32_t ERROR_CODE_DIR_NOT_EMPTY = 145;

Result<void> remove_link(UpdateFileSystem& fs, const std::u16string& path, const FolderEntry& link) {
    return link.has_directory_attribute() ? fs.remove_directory(path) : fs.delete_file(path);
}

// The system refuses to remove a read-only folder; the attribute goes first,
// and comes back when the folder stays.
Result<void> remove_directory_even_read_only(UpdateFileSystem& fs, const std::u16string& path,
                                             std::uint32_t attributes) {
    const bool read_only = (attributes & ATTRIBUTE_READONLY) != 0;
    if (read_only) {
        if (auto cleared = fs.set_attributes(path, attributes & ~ATTRIBUTE_READONLY); !cleared) return cleared;
    }
    auto removed = fs.remove_directory(path);
    if (!removed && read_only) (void)fs.set_attributes(path, attributes);
    return removed;
}

// One folder being emptied. Its resolved name is asked for only when a file
// of it is to be deleted by name: the files of an old installation are gone
// through their handles by then, so this is rare.
struct Frame {
    ListedFolder folder;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
    std::optional<std::u16string> resolved = std::nullopt;
};

// A file that leads elsewhere is a Unix link under Wine, where deleting it
// by name deletes its target instead.
Result<void> delete_file_itself(UpdateFileSystem& fs, Frame& frame, const std::u16string& path,
                                const std::u16string& name) {
    if (!frame.resolved) {
        auto resolved = fs.resolved_name(frame.folder.path);
        if (!resolved) return fail(resolved.error());
        frame.resolved = std::move(*resolved);
    }
    auto resolved = fs.resolved_name(path);
    if (!resolved) return fail(resolved.error());
    if (!resolves_to_itself(*resolved, *frame.resolved, name)) return fail(link_cannot_be_removed(path));
    return fs.delete_file(path);
}

// Removes everything below `top`, then `top`, which is a folder and no link.
Result<void> remove_contents_and_folder(UpdateFileSystem& fs, ListedFolder top) {
    // An explicit stack instead of recursion: a tree may be nested thousands deep.
    std::vector<Frame> stack;
    auto entries = read_folder(fs, top.path);
    if (!entries) return fail(entries.error());
    stack.push_back({std::move(top), std::move(*entries)});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            if (auto r = remove_directory_even_read_only(fs, frame.folder.path, frame.folder.attributes); !r) return r;
            stack.pop_back();
            continue;
        }
        // A copy: pushing a frame below moves the entries of this one.
        const FolderEntry entry = std::move(frame.entries[frame.next++]);
        std::u16string path = join_path(frame.folder.path, entry.name);
        Result<void> removed;
        switch (entry.kind()) {
        case EntryKind::Directory: {
            auto sub = read_folder(fs, path);
            if (!sub) return fail(sub.error());
            stack.push_back({{std::move(path), entry.attributes}, std::move(*sub)});
            break;
        }
        case EntryKind::Symlink: removed = remove_link(fs, path, entry); break;
        case EntryKind::UntaggedLink: removed = fail(link_cannot_be_removed(path)); break;
        case EntryKind::File: removed = delete_file_itself(fs, frame, path, entry.name); break;
        }
        if (!removed) return removed;
    }
    return {};
}

} // namespace

bool is_not_found(const Error& error) {
    return error.kind() == ErrorKind::Os &&
           (error.os_code() == ERROR_CODE_FILE_NOT_FOUND || error.os_code() == ERROR_CODE_PATH_NOT_FOUND);
}

bool resolves_to_itself(std::u16string_view resolved, std::u16string_view folder_resolved, std::u16string_view name) {
    std::u16string own = join_path(folder_resolved, name);
    if (resolved == own) return true;
    std::u16string_view trimmed = without_trailing_dots_and_spaces(name);
    return trimmed.size() != name.size() && !trimmed.empty() && resolved == join_path(folder_resolved, trimmed);
}

Error link_cannot_be_removed(const std::u16string& path) {
    return Error::other("A link cannot be removed without touching its target: " + shown(path));
}

Result<void> remove_folder_tree(UpdateFileSystem& fs, const std::u16string& folder) {
    auto self = fs.entry_of(folder);
    if (!self) return fail(self.error());
    switch (self->kind()) {
    case EntryKind::Symlink: return remove_link(fs, folder, *self);
    case EntryKind::UntaggedLink: return fail(link_cannot_be_removed(folder));
    case EntryKind::File:
    case EntryKind::Directory: break;
    }
    return remove_contents_and_folder(fs, {folder, self->attributes});
}

Result<void> remove_emptied_folders(UpdateFileSystem& fs, const std::vector<ListedFolder>& tree) {
    // Breadth-first order read backwards: every folder before the one it lies in.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        auto removed = remove_directory_even_read_only(fs, it->path, it->attributes);
        if (removed || is_not_found(removed.error())) continue;
        if (removed.error().os_code() == ERROR_CODE_DIR_NOT_EMPTY) removed = remove_contents_and_folder(fs, *it);
        if (!removed) return removed;
    }
    return {};
}
