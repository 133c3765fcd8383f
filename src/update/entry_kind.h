// What a folder listing's entry is, decided from the attributes and reparse
// tag that the listing returns with it, without asking the system again.
#pragma once

#include <cstdint>

enum class EntryKind {
    File,
    Directory,
    // A link the system knows as one (symbolic link, junction): removing it
    // removes the link, renaming it moves the link.
    Symlink,
    // A reparse point without a valid tag, which real Windows never lists:
    // what Wine shows for a Unix symbolic link to a folder. Wine follows such
    // a link in every call (a removal takes an emptied target folder, a rename
    // moves the target), so it can be neither removed nor moved as a link.
    UntaggedLink,
};

inline constexpr std::uint32_t ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t ATTRIBUTE_REPARSE_POINT = 0x400;
// Links (symbolic links, junctions) carry this bit in their reparse tag; other
// reparse points (deduplicated or cloud files, say) are ordinary entries.
inline constexpr std::uint32_t REPARSE_TAG_NAME_SURROGATE = 0x20000000;

// `reparse_tag` counts only when the reparse-point attribute is set.
EntryKind entry_kind(std::uint32_t attributes, std::uint32_t reparse_tag);

inline bool is_link(EntryKind kind) { return kind == EntryKind::Symlink || kind == EntryKind::UntaggedLink; }
