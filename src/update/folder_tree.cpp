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

Result<void> remove_link(UpdateFileSystem& fs, const std::u16string& path, const FolderEntry& link) {
    return link.has_directory_attribute() ? fs.remove_directory(path) : fs.delete_file(path);
}

} // namespace

Result<void> remove_folder_tree(UpdateFileSystem& fs, const std::u16string& folder) {
    auto self = fs.entry_of(folder);
    if (!self) return fail(self.error());
    if (self->kind() == EntryKind::Symlink) return remove_link(fs, folder, *self);

    // An explicit stack instead of recursion: a tree may be nested thousands deep.
    struct Frame {
        std::u16string path;
        std::vector<FolderEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto entries = read_folder(fs, folder);
    if (!entries) return fail(entries.error());
    stack.push_back({folder, std::move(*entries)});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.entries.size()) {
            if (auto r = fs.remove_directory(top.path); !r) return r;
            stack.pop_back();
            continue;
        }
        const FolderEntry& entry = top.entries[top.next++];
        std::u16string path = join_path(top.path, entry.name);
        Result<void> removed;
        switch (entry.kind()) {
        case EntryKind::Directory: {
            auto sub = read_folder(fs, path);
            if (!sub) return fail(sub.error());
            stack.push_back({std::move(path), std::move(*sub)});  // `top` and `entry` are stale from here
            break;
        }
        case EntryKind::Symlink: removed = remove_link(fs, path, entry); break;
        case EntryKind::File: removed = fs.delete_file(path); break;
        }
        if (!removed) return removed;
    }
    return {};
}
