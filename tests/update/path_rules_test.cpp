// How listing entries are classified, and the extended-length form of paths.
#include <gtest/gtest.h>

#include "base/win_path.h"
#include "update/entry_kind.h"
#include "update/long_path.h"
#include "update/update_file_system.h"
#include "update_test_support.h"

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

// An entry is itself when it resolves to its folder's resolved name joined
// with its own name; Wine's resolved names lose trailing dots and spaces.
TEST(ResolvesToItself, OwnNameOnlyAllowingForWinesTrimmedNames) {
    struct Case {
        std::u16string resolved, folder, name;
        bool itself;
    };
    const Case cases[] = {
        {u"\\Device\\HarddiskVolume2\\App\\x.txt", u"\\Device\\HarddiskVolume2\\App", u"x.txt", true},
        {u"\\Device\\HarddiskVolume2\\x.txt", u"\\Device\\HarddiskVolume2\\", u"x.txt", true},  // a root
        {u"\\??\\Z:\\Outside\\x.txt", u"\\??\\Z:\\App", u"x.txt", false},  // same name elsewhere
        {u"\\??\\Z:\\App\\y.txt", u"\\??\\Z:\\App", u"x.txt", false},      // a sibling
        {u"\\??\\Z:\\App\\sub\\x.txt", u"\\??\\Z:\\App", u"x.txt", false},
        {u"\\??\\Z:\\App\\X.TXT", u"\\??\\Z:\\App", u"x.txt", false},      // letter case counts
        {u"\\??\\Z:\\App\\notes", u"\\??\\Z:\\App", u"notes.", true},
        {u"\\??\\Z:\\App\\name", u"\\??\\Z:\\App", u"name ", true},
        {u"\\??\\Z:\\App\\a", u"\\??\\Z:\\App", u"a. .", true},
        {u"\\??\\Z:\\App\\notes.", u"\\??\\Z:\\App", u"notes", false},     // another entry
        {u"\\??\\Z:\\App", u"\\??\\Z:\\App", u"...", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolves_to_itself(c.resolved, c.folder, c.name), c.itself) << utf16_to_utf8_lossy(c.resolved) << " " << utf16_to_utf8_lossy(c.name);
}

TEST(ExtendedLengthPath, IsWhatTheSystemWouldHaveMadeOfThePath) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"C:\\App\\Quorvane.exe", u"\\\\?\\C:\\App\\Quorvane.exe"},
        {u"c:/App/x", u"\\\\?\\c:\\App\\x"},
        {u"C:\\App\\", u"\\\\?\\C:\\App"},
        {u"C:\\", u"\\\\?\\C:\\"},
        {u"C:\\a\\.\\b\\..\\c", u"\\\\?\\C:\\a\\c"},
        {u"C:\\..\\a", u"\\\\?\\C:\\a"},
        {u"C:\\a\\\\b", u"\\\\?\\C:\\a\\b"},
        {u"\\\\server\\share\\dir\\f", u"\\\\?\\UNC\\server\\share\\dir\\f"},
        {u"//server/share/f", u"\\\\?\\UNC\\server\\share\\f"},
        {u"\\\\?\\C:\\x\\..\\y", u"\\\\?\\C:\\x\\..\\y"},  // verbatim: untouched
        {u"\\\\.\\pipe\\p", u"\\\\.\\pipe\\p"},
        {u"C:relative", u"C:relative"},
        {u"relative\\x", u"relative\\x"},
        {u"\\rooted", u"\\rooted"},
        {u"C:\\caf\u00e9\\\u65e5\u672c", u"\\\\?\\C:\\caf\u00e9\\\u65e5\u672c"},
        // Names reach the system as they are, trailing dots and spaces kept: a
        // name from a listing ("notes.", "name ") must open that very entry.
        {u"C:\\App\\notes.", u"\\\\?\\C:\\App\\notes."},
        {u"C:\\App\\name ", u"\\\\?\\C:\\App\\name "},
        {u"C:\\App.\\Quorvane.exe. . ", u"\\\\?\\C:\\App.\\Quorvane.exe. . "},
        {u"C:\\App..\\x", u"\\\\?\\C:\\App..\\x"},
        {u"C:\\App.\\", u"\\\\?\\C:\\App."},
        {u"C:\\App \\x", u"\\\\?\\C:\\App \\x"},
        {u"C:\\a\\...\\b", u"\\\\?\\C:\\a\\...\\b"},
        {u"C:\\a.\\..\\b.", u"\\\\?\\C:\\b."},
        {u"\\\\server\\share\\d.\\f ", u"\\\\?\\UNC\\server\\share\\d.\\f "},
        {u"\\\\?\\C:\\App.\\x.", u"\\\\?\\C:\\App.\\x."},
    };
    for (const Case& c : cases) EXPECT_EQ(utf16_to_utf8_lossy(extended_length_path(c.in)), utf16_to_utf8_lossy(c.out)) << utf16_to_utf8_lossy(c.in);
}

TEST(PathAsSystemReads, TrimsNamesAndKeepsTheRest) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"C:\\App.\\Quorvane.exe", u"C:\\App\\Quorvane.exe"},
        {u"C:/App./x. .", u"C:/App/x"},
        {u"C:\\App\\\\.\\x\\", u"C:\\App\\\\.\\x\\"},
        {u"C:\\App \\..\\x", u"C:\\App \\..\\x"},
        {u"\\\\srv\\share\\d.\\f", u"\\\\srv\\share\\d\\f"},
        {u"\\\\?\\C:\\App.\\x.", u"\\\\?\\C:\\App.\\x."},
    };
    for (const Case& c : cases) EXPECT_EQ(utf16_to_utf8_lossy(path_as_system_reads(c.in)), utf16_to_utf8_lossy(c.out)) << utf16_to_utf8_lossy(c.in);
}

TEST(ExtendedLengthPath, LongPathsKeepEveryName) {
    std::u16string path = u"C:\\App";
    for (int i = 0; i < 40; ++i) path += u"\\node_modules";
    EXPECT_EQ(extended_length_path(path), u"\\\\?\\" + path);
}

} // namespace
