// How listing entries are classified, and the extended-length form of paths.
#include <gtest/gtest.h>

#include "base/win_path.h"
#include "update/entry_kind.h"
#include "update/long_path.h"
#include "update_test_support.h"

namespace {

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
        {0x10 | 0x400, 0, EntryKind::Directory},                   // what Wine reports for a Unix symlink
        {0x10, 0x20000000, EntryKind::Directory},                  // tag without the attribute means nothing
        {0x20, 0xA000000C, EntryKind::File},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entry_kind(c.attributes, c.tag), c.kind) << std::hex << c.attributes << " " << c.tag;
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
    for (const Case& c : cases) EXPECT_EQ(u8(extended_length_path(c.in)), u8(c.out)) << u8(c.in);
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
    for (const Case& c : cases) EXPECT_EQ(u8(path_as_system_reads(c.in)), u8(c.out)) << u8(c.in);
}

TEST(ExtendedLengthPath, LongPathsKeepEveryName) {
    std::u16string path = u"C:\\App";
    for (int i = 0; i < 40; ++i) path += u"\\node_modules";
    EXPECT_EQ(extended_length_path(path), u"\\\\?\\" + path);
}

} // namespace
