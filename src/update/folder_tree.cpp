#include "update/folder_tree.h"

#include "base/os_error.h"
#include "base/text.h"
#include "base/win_path.h"

Result<std::vector<FolderEntry>> read_folder(UpdateFileSystem& fs, const std::u16string& folder) {
    ASSIGN_OR_RETURN(auto listing, fs.list_folder(folder));
    std::vector<FolderEntry> entries;
    for (;;) {
        ASSIGN_OR_RETURN(auto entry, listing->next());
        if (!entry) return entries;
        entries.push_back(std::move(*entry));
    }
}

namespace {

std::u16string_view without_trailing_dots_and_spaces(std::u16string_view name) {
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.remove_suffix(1);
    return name;
}

// What the removal found at a path, opened as itself.
enum class Found {
    Folder,  // a folder of its own: listed, emptied, removed
    File,    // a file of its own (never where a recorded folder was)
    Link,    // a link the system knows as one: removed as the link
    Other,   // anything else: it stops the removal, untouched
};

// Who the entry at a path must be: the folder the collection recorded, or,
// for an entry found by a listing since, an entry of its own in its folder.
struct Expected {
    const ListedFolder* recorded = nullptr;
    std::u16string_view folder_resolved = {};
    std::u16string_view name = {};
};

Found judge(const OpenedFacts& facts, const Expected& expected) {
    switch (facts.kind()) {
    case EntryKind::Symlink: return Found::Link;
    case EntryKind::UntaggedLink: return Found::Other;
    case EntryKind::File:
    case EntryKind::Directory: break;
    }
    const bool own = expected.recorded ? facts.identity == expected.recorded->identity &&
                                             facts.resolved == expected.recorded->resolved
                                       : resolves_to_itself(facts.resolved, expected.folder_resolved, expected.name);
    if (!own) return Found::Other;
    if (facts.kind() == EntryKind::Directory) return Found::Folder;
    return expected.recorded ? Found::Other : Found::File;
}

// The error for what stands at `path` instead of the folder expected: a link
// when it leads elsewhere (Wine's Unix links resolve to their targets).
Error not_the_folder(const std::u16string& path, const OpenedFacts& facts, const Expected& expected) {
    bool leads_elsewhere = facts.kind() == EntryKind::UntaggedLink ||
                           (expected.recorded ? facts.resolved != expected.recorded->resolved
                                              : !resolves_to_itself(facts.resolved, expected.folder_resolved,
                                                                    expected.name));
    return leads_elsewhere ? link_cannot_be_removed(path) : folder_replaced(path);
}

// The system refuses to remove a read-only folder; the attribute goes first,
// and comes back when the folder stays.
Result<void> remove_held_folder(UpdateFileSystem& fs, HeldEntry& held, const ListedFolder& folder) {
    const bool read_only = (folder.attributes & ATTRIBUTE_READONLY) != 0;
    if (read_only) RETURN_IF_ERROR(fs.set_attributes(folder.path, folder.attributes & ~ATTRIBUTE_READONLY));
    auto removed = held.remove();
    if (!removed && read_only) (void)fs.set_attributes(folder.path, folder.attributes);
    return removed;
}

// One folder being emptied: its entries as listed, and who it was when it
// was checked before the listing.
struct Frame {
    ListedFolder folder;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
};

// Lists a folder that was opened as itself and checked. (No handle of the
// removal's is open on it meanwhile: the listing's own open would share with
// none that has delete access under Wine.) A swap of the folder between the
// check and the listing would list another folder's entries: each is opened
// as itself and checked against the folder's resolved name before it goes,
// and the folder itself once more before its removal.
Result<Frame> list_frame(UpdateFileSystem& fs, ListedFolder folder) {
    ASSIGN_OR_RETURN(auto entries, read_folder(fs, folder.path));
    return Frame{std::move(folder), std::move(entries)};
}

// Removes the folder at `folder.path` through a handle opened as itself, if
// it is still the folder `folder` records; a link now in its place goes as a
// link. A folder that is not empty stays, with the system's error.
Result<void> remove_recorded_folder(UpdateFileSystem& fs, const ListedFolder& folder) {
    ASSIGN_OR_RETURN(auto opened, fs.open_as_itself(folder.path));
    const Expected expected{&folder};
    switch (judge(opened->facts(), expected)) {
    case Found::Folder: return remove_held_folder(fs, *opened, folder);
    case Found::Link: return opened->remove();
    case Found::File:
    case Found::Other: break;
    }
    return fail(not_the_folder(folder.path, opened->facts(), expected));
}

// Removes everything below `top`, a folder that was opened as itself and
// checked (`top` records who it was), then `top`.
Result<void> remove_contents_and_folder(UpdateFileSystem& fs, ListedFolder top) {
    // An explicit stack instead of recursion: a tree may be nested thousands deep.
    std::vector<Frame> stack;
    ASSIGN_OR_RETURN(auto first, list_frame(fs, std::move(top)));
    stack.push_back(std::move(first));
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            RETURN_IF_ERROR(remove_recorded_folder(fs, frame.folder));
            stack.pop_back();
            continue;
        }
        // A copy: pushing a frame below moves the entries of this one.
        const FolderEntry entry = std::move(frame.entries[frame.next++]);
        std::u16string path = join_path(frame.folder.path, entry.name);
        // Opening it would follow it, under Wine, whatever the flags.
        if (entry.kind() == EntryKind::UntaggedLink) return fail(link_cannot_be_removed(path));
        // What it is now decides, not what the listing said. Under Wine a
        // Unix link to a file lists as a file and opens as its target: only
        // its resolved name tells it apart.
        ASSIGN_OR_RETURN(auto opened, fs.open_as_itself(path));
        const OpenedFacts& facts = opened->facts();
        const Expected expected{nullptr, frame.folder.resolved, entry.name};
        switch (judge(facts, expected)) {
        case Found::File:
        case Found::Link:
            RETURN_IF_ERROR(opened->remove());
            continue;
        case Found::Other: return fail(not_the_folder(path, facts, expected));
        case Found::Folder: break;
        }
        ListedFolder sub{std::move(path), entry.attributes, facts.identity, facts.resolved};
        opened.reset();
        ASSIGN_OR_RETURN(auto listed, list_frame(fs, std::move(sub)));
        stack.push_back(std::move(listed));
    }
    return {};
}

// Removes the held folder, with what appeared in it since it was emptied.
Result<void> remove_folder_with_leftovers(UpdateFileSystem& fs, const ListedFolder& folder,
                                          std::unique_ptr<HeldEntry> held) {
    auto removed = remove_held_folder(fs, *held, folder);
    if (removed || removed.error().os_code() != os_code::dir_not_empty) return removed;
    held.reset();
    return remove_contents_and_folder(fs, folder);
}

bool lies_below(std::u16string_view path, std::u16string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == u'\\';
}

// A folder of the tree is not the one recorded: a folder above it may have
// been replaced by a link, which goes as a link, the rest of the tree with
// it. Otherwise the error names the first folder from the top that is not
// the one recorded.
Result<void> remove_link_above(UpdateFileSystem& fs, const std::vector<ListedFolder>& tree, std::size_t at,
                               Error error) {
    for (std::size_t i = 0; i < at; ++i) {
        if (!lies_below(tree[at].path, tree[i].path)) continue;
        ASSIGN_OR_RETURN(auto opened, fs.open_as_itself(tree[i].path));
        const Expected expected{&tree[i]};
        switch (judge(opened->facts(), expected)) {
        case Found::Folder: continue;
        case Found::Link: return opened->remove();
        case Found::File:
        case Found::Other: return fail(not_the_folder(tree[i].path, opened->facts(), expected));
        }
    }
    return fail(std::move(error));
}

} // namespace

Result<std::string> entry_name_text(std::u16string_view name) {
    auto text = utf16_to_utf8(name);
    if (!text) return fail(Error::other("Could not get entry name"));
    return std::move(*text);
}

bool is_not_found(const Error& error) {
    return error.kind() == ErrorKind::Os &&
           (error.os_code() == os_code::file_not_found || error.os_code() == os_code::path_not_found);
}

bool resolves_to_itself(std::u16string_view resolved, std::u16string_view folder_resolved, std::u16string_view name) {
    std::u16string own = join_path(folder_resolved, name);
    if (resolved == own) return true;
    std::u16string_view trimmed = without_trailing_dots_and_spaces(name);
    return trimmed.size() != name.size() && !trimmed.empty() && resolved == join_path(folder_resolved, trimmed);
}

Error link_cannot_be_removed(const std::u16string& path) {
    return Error::other("A link cannot be removed without touching its target: " + utf16_to_utf8_lossy(path));
}

Error folder_replaced(const std::u16string& path) {
    return Error::other("A folder of the old installation was replaced while the update ran, and is not removed: " +
                        utf16_to_utf8_lossy(path));
}

Result<void> remove_folder_tree(UpdateFileSystem& fs, const std::u16string& folder) {
    // The listing's kind first: only it shows Wine's Unix link to a folder as one.
    ASSIGN_OR_RETURN(const FolderEntry self, fs.entry_of(folder));
    if (self.kind() == EntryKind::UntaggedLink) return fail(link_cannot_be_removed(folder));
    auto parent = parent_path(folder);
    auto name = file_name(folder);
    if (!parent || !name) return fail(folder_replaced(folder));
    ASSIGN_OR_RETURN(const std::u16string parent_resolved, fs.resolved_name(*parent));
    ASSIGN_OR_RETURN(auto opened, fs.open_as_itself(folder));
    const Expected expected{nullptr, parent_resolved, *name};
    switch (judge(opened->facts(), expected)) {
    case Found::Link: return opened->remove();
    case Found::File:
    case Found::Other: return fail(not_the_folder(folder, opened->facts(), expected));
    case Found::Folder: break;
    }
    const OpenedFacts& facts = opened->facts();
    return remove_folder_with_leftovers(fs, {folder, self.attributes, facts.identity, facts.resolved},
                                        std::move(opened));
}

Result<void> remove_emptied_folders(UpdateFileSystem& fs, const std::vector<ListedFolder>& tree) {
    // Breadth-first order read backwards: every folder before the one it lies in.
    for (std::size_t i = tree.size(); i-- > 0;) {
        const ListedFolder& folder = tree[i];
        auto opened = fs.open_as_itself(folder.path);
        if (!opened) {
            if (is_not_found(opened.error())) continue;
            return fail(opened.error());
        }
        const Expected expected{&folder};
        Result<void> removed;
        switch (judge((*opened)->facts(), expected)) {
        case Found::Link: removed = (*opened)->remove(); break;
        case Found::File:
        case Found::Other:
            removed = remove_link_above(fs, tree, i, not_the_folder(folder.path, (*opened)->facts(), expected));
            break;
        case Found::Folder: removed = remove_folder_with_leftovers(fs, folder, std::move(*opened)); break;
        }
        if (!removed) return removed;
    }
    return {};
}
