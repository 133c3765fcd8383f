// How a listing's entry is classified from its attributes and reparse tag.
#include <gtest/gtest.h>

#include "update/entry_kind.h"

namespace {

// A link is never taken for a folder: the update would walk into it and
// delete its target's files.
TEST(EntryKind, NameSurrogateReparsePointsAreLinksWhateverElseIsSet) {
    struct Case {
        std::uint32_t attributes, tag;
        EntryKind kind;
    };
    const Case cases[] = {
        {0x20, 0, EntryKind::File},                                // archive file
        {0x80, 0, EntryKind::File},                                // normal
        {0x10, 0, EntryKind::Directory},
        {0x10 | 0x400, 0xA000000C, EntryKind::Symlink},            // folder symbolic link
        {0x10 | 0x400, 0xA0000003, EntryKind::Symlink},            // junction
        {0x20 | 0x400, 0xA000000C, EntryKind::Symlink},            // file symbolic link
        {0x10 | 0x400, 0x80000013, EntryKind::Directory},          // deduplicated folder: no name surrogate
        {0x20 | 0x400, 0x9000001A, EntryKind::File},               // cloud placeholder file
        {0x10 | 0x400, 0, EntryKind::UntaggedLink},                // what Wine reports for a Unix symlink
        {0x20 | 0x400, 0, EntryKind::UntaggedLink},                // no valid tag, whatever else is set
        {0x10 | 0x400 | 0x1, 0, EntryKind::UntaggedLink},
        {0x10, 0x20000000, EntryKind::Directory},                  // tag without the attribute means nothing
        {0x20, 0xA000000C, EntryKind::File},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entry_kind(c.attributes, c.tag), c.kind) << std::hex << c.attributes << " " << c.tag;
}

} // namespace
