// The file-system operations of the file-level update, behind one interface:
// the system's (Windows) in the program, an in-memory tree in the native tests,
// where the order of opens, deletions and moves can be watched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// Which file or folder a handle is open on, whatever name reached it: the
// volume's serial number and the file ID on that volume (128 bits, as ReFS
// has them); under Wine the file index alone, the resolved name compared
// beside it naming the volume. A link opened as itself has an identity of its own.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t id_low = 0;
    std::uint64_t id_high = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What an open handle shows of the entry it is open on.
struct OpenedFacts {
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;  // counts only with the reparse-point attribute
    FileIdentity identity;
    std::u16string resolved;  // see resolved_name below

    EntryKind kind() const { return entry_kind(attributes, reparse_tag); }
};

// An entry opened as itself, with delete access: a link the system knows as
// one is not followed (Wine follows a Unix link all the same, so what is open
// is its target, and only its identity and resolved name tell). What is
// checked through the handle is what its removal takes. Closed when dropped.
class HeldEntry {
public:
    virtual ~HeldEntry() = default;
    virtual const OpenedFacts& facts() const = 0;
    // Deletes what is open, through this handle, and closes it: a link as
    // the link, a folder only when it is empty (else the system's "not
    // empty"). On failure nothing changed and the handle stays open.
    virtual Result<void> remove() = 0;
};

// One open listing of a folder; "." and ".." never come out of it.
class FolderListing {
public:
    virtual ~FolderListing() = default;
    // The next entry in the system's order; nullopt after the last one.
    virtual Result<std::optional<FolderEntry>> next() = 0;
};

// Paths are as the user knows them; an implementation turns them into what
// its system needs, and hands every name to the system as it is (a name that
// came from a listing must reach the very entry listed, trailing dots and
// spaces included). Every failure is the system's error.
//
// A resolved name is the name under which the system knows what a path leads
// to, in a form of the system's own: an entry whose resolved name is not its
// folder's resolved name joined with its own name leads elsewhere (a link).
// Wine shows a Unix link to a file as a plain file; only this tells it apart.
class UpdateFileSystem {
public:
    virtual ~UpdateFileSystem() = default;

    virtual Result<std::unique_ptr<FolderListing>> list_folder(const std::u16string& folder) = 0;
    // Attributes of what the path names, following links.
    virtual Result<std::uint32_t> attributes(const std::u16string& path) = 0;
    // The path's own entry, as its parent's listing shows it (a link is not followed).
    virtual Result<FolderEntry> entry_of(const std::u16string& path) = 0;
    // Sets the attributes of a file or folder (read-only among them).
    virtual Result<void> set_attributes(const std::u16string& path, std::uint32_t attributes) = 0;

    // The resolved name of what `path` leads to. A link the system knows as
    // one is not followed (it resolves to itself).
    virtual Result<std::u16string> resolved_name(const std::u16string& path) = 0;
    virtual Result<std::u16string> resolved_name(RawFileHandle handle) = 0;
    // Opens the folder as its removal will (delete access, every kind of
    // sharing allowed, a link not followed) and returns what the handle
    // shows. Fails while another program holds the folder in a way that
    // forbids its removal: as its current folder, say. Nothing stays open.
    virtual Result<OpenedFacts> open_folder_for_removal(const std::u16string& folder) = 0;
    // Opens the entry at `path` as itself, for its removal (HeldEntry).
    virtual Result<std::unique_ptr<HeldEntry>> open_as_itself(const std::u16string& path) = 0;

    // The primitives of deleting through a handle (file_handles.h).
    virtual Result<RawFileHandle> create_file_handle(const std::u16string& path) = 0;
    virtual Result<void> mark_file_for_deletion(RawFileHandle handle) = 0;
    virtual Result<void> unmark_file_for_deletion(RawFileHandle handle) = 0;
    virtual Result<void> close_file_handle(RawFileHandle handle) = 0;

    // Renames `from` to `to`, replacing a file at `to`. Windows refuses to
    // rename a folder while any file below it is open, by any program; a
    // file opened by others with delete sharing can be renamed.
    virtual Result<void> move_replacing(const std::u16string& from, const std::u16string& to) = 0;
    // Creates an empty folder; fails when anything is at the path already.
    virtual Result<void> create_folder(const std::u16string& path) = 0;

    // Whether a link can pass for a plain file, so that only its resolved
    // name tells it apart: under Wine, which lists a Unix link to a file as a
    // file and opens its target. Told once, when the file system is made.
    // Elsewhere a link keeps its reparse tag, and create_file_handle opens
    // the link itself, never what it leads to.
    virtual bool links_can_pass_as_files() const = 0;
    // The reparse tag of what `handle` holds open (0 when it is no reparse
    // point): a file swapped for a link since it was listed shows here.
    virtual Result<std::uint32_t> reparse_tag(RawFileHandle handle) = 0;
};

// The system's file system, with extended-length paths for every call (Windows).
UpdateFileSystem& windows_file_system();
