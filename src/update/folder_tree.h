// Reading and removing folder trees of the update's file system: the old
// installation's folders once their files are gone, and the emptied update
// folder. Nothing is ever listed or deleted through a link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "update/update_file_system.h"

// A folder of the old installation as the collection found it: its path, the
// attributes it was listed with, and who it was when the collection opened it.
struct ListedFolder {
    std::u16string path;
    std::uint32_t attributes = 0;
    FileIdentity identity = {};
    std::u16string resolved = {};
};

// Every entry of `folder` in listing order; the listing is closed before it
// returns. Reading to the end first means no entry is missed or seen twice
// while the caller renames or removes entries of the same folder.
Result<std::vector<FolderEntry>> read_folder(UpdateFileSystem& fs, const std::u16string& folder);

// An entry's name as UTF-8, for the log and the messages; a name that is not
// valid UTF-16 fails, since the update could not say which entry it touched.
Result<std::string> entry_name_text(std::u16string_view name);

// The system's errors for a path that names nothing (file or path not found).
bool is_not_found(const Error& error);

// Whether `resolved`, the resolved name of the entry `name` of a folder whose
// resolved name is `folder_resolved`, is that entry itself rather than what a
// link leads to. Wine's resolved names lose a name's trailing dots and spaces.
bool resolves_to_itself(std::u16string_view resolved, std::u16string_view folder_resolved, std::u16string_view name);

// The removal never lists or deletes through a link. Every entry it lists or
// removes is opened as itself first and checked to be an entry of its own:
// the folder the collection recorded (same identity, same resolved name) or,
// for one found by a listing since, an entry that resolves to itself in its
// folder; its removal goes through the handle checked (a folder is opened and
// checked once more for that, after its entries are gone). A link found in a
// folder's place or inside it is removed as the link, by its own handle,
// where the system knows it as one; any other link, or a folder that is not
// the one recorded, stops the removal with an error that names it, before
// anything of it is touched.

// Removes `folder` and everything below it. A folder that is itself a link
// loses only the link. A link that cannot be removed without touching its
// target (EntryKind::UntaggedLink, or an entry that resolves elsewhere) fails
// the removal, untouched. The first failure ends the removal; what was
// removed stays removed.
Result<void> remove_folder_tree(UpdateFileSystem& fs, const std::u16string& folder);

// Removes a tree of folders whose files are gone, given as a breadth-first
// read listed them (the tree's top first, every folder before those below
// it): each folder goes with one removal, the deepest first, without listing
// it again. A folder that holds entries again (entries that appeared since, a
// link left in it) is removed with all of them, as remove_folder_tree does;
// one that is gone already is passed over. A folder listed as read-only
// loses that attribute first, which the system's removal would refuse; if it
// stays, the attribute is set again.
Result<void> remove_emptied_folders(UpdateFileSystem& fs, const std::vector<ListedFolder>& tree);

// The error for a link that the update would have to remove through its target.
Error link_cannot_be_removed(const std::u16string& path);
// The error for a folder of the old installation that another took the place of.
Error folder_replaced(const std::u16string& path);
