#include "base/win_path.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace {

using O = std::optional<std::u16string>;

TEST(WinPath, AbsoluteNeedsPrefixAndRoot) {
    struct Case {
        std::u16string path;
        bool absolute;
    } cases[] = {
        {u"C:\\App\\Quorvane.exe", true},  {u"c:/App/Quorvane.exe", true}, {u"C:\\", true},
        {u"C:App\\Quorvane.exe", false},   {u"C:", false},                 {u"\\App\\Quorvane.exe", false},
        {u"/App/Quorvane.exe", false},     {u"Quorvane.exe", false},       {u"", false},
        {u"\\\\srv\\share\\a.exe", true},  {u"\\\\srv\\share", true},      {u"//srv/share/a.exe", true},
        {u"\\\\srv\\\\a.exe", false},      {u"\\\\\\share\\a", false},     {u"\\\\srv", false},
        {u"\\\\?\\C:\\a.exe", true},       {u"\\\\?\\UNC\\srv\\sh\\a", true}, {u"\\\\?\\Volume{x}\\a", true},
        {u"\\\\.\\pipe\\x", true},         {u"1:\\x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_absolute_path(c.path), c.absolute) << (int)c.path.size();
}

TEST(WinPath, ParentIsABeginningOfTheText) {
    struct Case {
        std::u16string path;
        O parent;
    } cases[] = {
        {u"C:\\App\\Quorvane.exe", u"C:\\App"},
        {u"C:\\App\\_", u"C:\\App"},
        {u"C:\\Upd", u"C:\\"},
        {u"C:\\App\\update\\", u"C:\\App"},
        {u"C:/App//x//", u"C:/App"},
        {u"C:\\", std::nullopt},
        {u"C:", std::nullopt},
        {u"", std::nullopt},
        {u"\\\\srv\\share\\a", u"\\\\srv\\share\\"},
        {u"\\\\srv\\share", std::nullopt},
        {u"Quorvane.exe", u""},
        {u"C:\\a\\..", u"C:\\a"},
    };
    for (const auto& c : cases) EXPECT_EQ(parent_path(c.path), c.parent);
}

TEST(WinPath, FileNameIsTheLastOrdinaryName) {
    EXPECT_EQ(file_name(u"C:\\App\\Quorvane.exe"), O(u"Quorvane.exe"));
    EXPECT_EQ(file_name(u"C:\\App\\Quorvane.exe\\.\\"), O(u"Quorvane.exe"));
    EXPECT_EQ(file_name(u"C:\\"), std::nullopt);
    EXPECT_EQ(file_name(u"C:"), std::nullopt);
    EXPECT_EQ(file_name(u"C:\\App\\.."), std::nullopt);
    EXPECT_EQ(file_name(u"\\\\srv\\share"), std::nullopt);
}

// The path rule of the program: kill_process_if_found and the close request
// compare the image path as the system reports it (M) with the code path as
// the installer passed it (and, where it differs, the files' identity).
// Each case holds both ways round.
TEST(WinPath, SamePathComparesComponentsAsTheSystemReadsThem) {
    const std::u16string M = u"C:\\Program Files\\Quorvane\\Quorvane.exe";
    struct Case {
        std::u16string a, b;
        bool same;
    } cases[] = {
        // Separators: either kind, doubled, "." and a trailing one.
        {u"C:\\App\\Quorvane.exe", u"C:\\App\\Quorvane.exe", true},
        {u"C:\\App\\Quorvane.exe", u"c:/App//Quorvane.exe", true},
        {u"C:\\App\\Quorvane.exe", u"C:\\App\\.\\Quorvane.exe\\", true},
        {M, u"c:/Program Files/Quorvane/Quorvane.exe", true},
        {M, u"C:\\\\Program Files\\\\Quorvane\\\\Quorvane.exe", true},
        {M, u"C:\\Program Files\\.\\Quorvane\\Quorvane.exe\\", true},
        // Names compare by case; only the drive letter does not.
        {u"C:\\App\\Quorvane.exe", u"C:\\app\\Quorvane.exe", false},
        {u"C:\\App\\Quorvane.exe", u"C:\\App\\quorvane.exe", false},
        {M, u"C:\\Program Files\\quorvane\\Quorvane.exe", false},
        {M, u"C:\\Program Files\\Quorvane\\QUORVANE.EXE", false},
        // ".." is a name like any other.
        {u"C:\\App\\x\\..\\Quorvane.exe", u"C:\\App\\Quorvane.exe", false},
        {M, u"C:\\Program Files\\Quorvane\\_\\..\\Quorvane.exe", false},
        // Drive, root and relative paths.
        {u"C:\\App\\Quorvane.exe", u"D:\\App\\Quorvane.exe", false},
        {u"C:\\App\\Quorvane.exe", u"C:App\\Quorvane.exe", false},
        {M, u"Program Files\\Quorvane\\Quorvane.exe", false},
        // Shares: server and share names compare by case.
        {u"\\\\srv\\sh\\a.exe", u"//srv/sh/a.exe", true},
        {u"\\\\srv\\share", u"\\\\srv\\share\\", true},
        {u"\\\\srv\\sh\\a.exe", u"\\\\SRV\\sh\\a.exe", false},
        {u"\\\\srv\\share\\App\\Quorvane.exe", u"//srv\\share/App//Quorvane.exe", true},
        {u"\\\\srv\\share\\App\\Quorvane.exe", u"\\\\srv\\SHARE\\App\\Quorvane.exe", false},
        // Prefixes compare by kind and content; a verbatim path is split at
        // backslashes only.
        {u"\\\\?\\C:\\a.exe", u"\\\\?\\c:\\a.exe", true},
        {u"\\\\?\\C:\\a.exe", u"C:\\a.exe", false},
        {u"\\\\.\\C:\\a.exe", u"\\\\?\\C:\\a.exe", false},
        {M, u"\\\\?\\C:\\Program Files\\Quorvane\\Quorvane.exe", false},
        {u"\\\\?\\UNC\\srv\\share\\App\\Quorvane.exe", u"\\\\srv\\share\\App\\Quorvane.exe", false},
        {u"\\\\?\\UNC\\srv\\share\\App\\Quorvane.exe", u"\\\\?\\UNC\\srv\\share\\App\\\\Quorvane.exe", true},
        {u"\\\\?\\C:\\App\\Quorvane.exe", u"\\\\?\\C:\\App/Quorvane.exe", false},
        {u"\\\\?\\C:\\App\\Quorvane.exe", u"\\\\?\\c:\\App\\Quorvane.exe", true},
        {u"\\\\.\\C:\\App\\Quorvane.exe", u"\\\\.\\C:/App/Quorvane.exe", true},
        // Names as the system reads them: a folder's one trailing dot goes, and
        // every trailing dot and space of the last name; nothing else, and
        // nothing in a verbatim path.
        {M, u"C:\\Program Files\\Quorvane.\\Quorvane.exe", true},
        {M, u"C:\\Program Files.\\Quorvane\\Quorvane.exe. . ", true},
        {M, u"C:\\Program Files\\Quorvane..\\Quorvane.exe", false},
        {M, u"C:\\Program Files\\Quorvane \\Quorvane.exe", false},
        {M, u"\\\\?\\C:\\Program Files\\Quorvane.\\Quorvane.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16_to_utf8_lossy(c.a) + " | " + utf16_to_utf8_lossy(c.b));
        EXPECT_EQ(same_path(c.a, c.b), c.same);
        EXPECT_EQ(same_path(c.b, c.a), c.same);
    }
}

TEST(WinPath, JoinAddsOneSeparator) {
    EXPECT_EQ(join_path(u"C:\\App", u"_"), u"C:\\App\\_");
    EXPECT_EQ(join_path(u"C:\\", u"App"), u"C:\\App");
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
    for (const Case& c : cases)
        EXPECT_EQ(utf16_to_utf8_lossy(path_as_system_reads(c.in)), utf16_to_utf8_lossy(c.out))
            << utf16_to_utf8_lossy(c.in);
}

} // namespace
