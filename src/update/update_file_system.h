// The file-system operations of the file-level update, behind one interface:
// the system's (Windows) in the program, an in-memory tree in the native tests,
// where the order of opens, deletions and moves can be watched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "update/entry_kind.h"
#include "update/file_handles.h"

struct FolderEntry {
    std::u16string name;
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;

    EntryKind kind() const { return entry_kind(attributes, reparse_tag); }
    bool has_directory_attribute() const { return (attributes & ATTRIBUTE_DIRECTORY) != 0; }
};

// One open listing of a folder; "." and ".." never come out of it.
class FolderListing {
public:
    virtual ~FolderListing() = default;
    // The next entry in the system's order; nullopt after the last one.
    virtual Result<std::optional<FolderEntry>> next() = 0;
};

// Paths are as the user knows them; an implementation turns them into what
// its system needs. Every failure is the system's error.
class UpdateFileSystem {
public:
    virtual ~UpdateFileSystem() = default;

    virtual Result<std::unique_ptr<FolderListing>> list_folder(const std::u16string& folder) = 0;
    // Attributes of what the path names, following links.
    virtual Result<std::uint32_t> attributes(const std::u16string& path) = 0;
    // The path's own entry, as its parent's listing shows it (a link is not followed).
    virtual Result<FolderEntry> entry_of(const std::u16string& path) = 0;

    // The primitives of deleting through a handle (file_handles.h).
    virtual Result<FileHandle> create_file_handle(const std::u16string& path) = 0;
    virtual Result<void> mark_file_for_deletion(FileHandle handle) = 0;
    virtual Result<void> unmark_file_for_deletion(FileHandle handle) = 0;
    virtual Result<void> close_file_handle(FileHandle handle) = 0;

    virtual Result<void> delete_file(const std::u16string& path) = 0;
    virtual Result<void> remove_directory(const std::u16string& path) = 0;
    // Renames `from` to `to`, replacing a file at `to`.
    virtual Result<void> move_replacing(const std::u16string& from, const std::u16string& to) = 0;
};

// The system's file system, with extended-length paths for every call (Windows).
UpdateFileSystem& system_file_system();

// Every entry of `folder` in listing order; the listing is closed before it
// returns. Reading to the end first means no entry is missed or seen twice
// while the caller renames or removes entries of the same folder.
Result<std::vector<FolderEntry>> read_folder(UpdateFileSystem& fs, const std::u16string& folder);

// Removes `folder` and everything below it. A link is removed as a link and
// never followed: a folder that is itself a link loses only the link.
// The first failure ends the removal; what was removed stays removed.
Result<void> remove_folder_tree(UpdateFileSystem& fs, const std::u16string& folder);
