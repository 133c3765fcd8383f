/*
 * Tests for links first, since a link to a folder can carry the directory attribute too.
 */
#include "update/entry_kind.h"

EntryKind entry_kind(std::uint32_t attributes, std::uint32_t reparse_tag) {
    if (attributes & ATTRIBUTE_REPARSE_POINT) {
        if (reparse_tag == 0) return EntryKind::UntaggedLink;
        if (reparse_tag & REPARSE_TAG_NAME_SURROGATE) return EntryKind::Symlink;
    }
    // Other reparse points land here: attributes 0x410 with tag 0x1 give Directory.
    return (attributes & ATTRIBUTE_DIRECTORY) ? EntryKind::Directory : EntryKind::File;
}
