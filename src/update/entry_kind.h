// What a folder listing's entry is, decided from the attributes and reparse
// tag that the listing returns with it, without asking the system again.
#pragma once

#include <cstdint>

enum class EntryKind { File, Directory, Symlink };

inline constexpr std::uint32_t ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t ATTRIBUTE_REPARSE_POINT = 0x400;
// Links (symbolic links, junctions) carry this bit in their reparse tag; other
// reparse points (deduplicated or cloud files, say) are ordinary entries.
inline constexpr std::uint32_t REPARSE_TAG_NAME_SURROGATE = 0x20000000;

// `reparse_tag` counts only when the reparse-point attribute is set.
EntryKind entry_kind(std::uint32_t attributes, std::uint32_t reparse_tag);
