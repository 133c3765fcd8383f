// The update lock's name per folder: one name by every spelling of a folder,
// another for every other folder, and a name a kernel object may take in any
// namespace.
#include <gtest/gtest.h>

#include "base/text.h"
#include "update/update_lock_name.h"

namespace {

TEST(UpdateLockName, OneFolderHasOneNameByEverySpellingAndOtherFoldersOthers) {
    const std::u16string spellings[] = {
        u"C:\\Program Files\\Quorvane", u"c:\\program files\\QUORVANE\\", u"C:/Program Files/Quorvane",
        u"\\\\?\\C:\\Program Files\\Quorvane", u"C:\\Program Files\\.\\x\\..\\Quorvane",
        u"C:\\Program Files.\\Quorvane. ", u"\\\\.\\C:\\Program Files\\Quorvane",
    };
    for (const auto& s : spellings)
        EXPECT_EQ(update_lock_name(s), update_lock_name(spellings[0])) << utf16_to_utf8_lossy(s);

    const std::u16string others[] = {u"C:\\Program Files\\Quorvane2", u"D:\\Program Files\\Quorvane",
                                     u"C:\\Program Files\\Quorvane\\sub", u"\\\\?\\C:\\Program Files\\Quorvane."};
    for (const auto& o : others)
        EXPECT_NE(update_lock_name(o), update_lock_name(spellings[0])) << utf16_to_utf8_lossy(o);

    // A name a kernel object may take in any namespace: no backslash, short.
    std::u16string name = update_lock_name(spellings[0]);
    EXPECT_TRUE(name.starts_with(u"quorvane-updater-"));
    EXPECT_EQ(name.size(), std::u16string(u"quorvane-updater-").size() + 16);
    EXPECT_EQ(name.find_first_not_of(u"quorvane-updater-0123456789abcdef"), std::u16string::npos);
}

// A folder's identity names its lock: the volume serial and the whole 128-bit
// ID, each digit of them, in a name a kernel object may take in any namespace.
TEST(UpdateLockName, TheNameOfAFoldersIdentity) {
    FolderIdentity id{0x0123456789ABCDEFu, {0xFE, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7A}};
    EXPECT_EQ(utf16_to_utf8_lossy(update_lock_name(id)),
              "quorvane-updater-0123456789abcdef-fe0100000000000000000000000000" "7a");
    FolderIdentity other_volume = id, other_file = id;
    other_volume.volume_serial ^= 1;
    other_file.file_id[15] ^= 1;
    EXPECT_NE(update_lock_name(other_volume), update_lock_name(id));
    EXPECT_NE(update_lock_name(other_file), update_lock_name(id));
}

} // namespace
