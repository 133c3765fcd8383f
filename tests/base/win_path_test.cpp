#include "base/win_path.h"

#include <gtest/gtest.h>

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

TEST(WinPath, SamePathComparesComponents) {
    struct Case {
        std::u16string a, b;
        bool same;
    } cases[] = {
        {u"C:\\App\\Quorvane.exe", u"C:\\App\\Quorvane.exe", true},
        {u"C:\\App\\Quorvane.exe", u"c:/App//Quorvane.exe", true},
        {u"C:\\App\\Quorvane.exe", u"C:\\App\\.\\Quorvane.exe\\", true},
        {u"C:\\App\\Quorvane.exe", u"C:\\app\\Quorvane.exe", false},
        {u"C:\\App\\Quorvane.exe", u"C:\\App\\quorvane.exe", false},
        {u"C:\\App\\x\\..\\Quorvane.exe", u"C:\\App\\Quorvane.exe", false},
        {u"C:\\App\\Quorvane.exe", u"D:\\App\\Quorvane.exe", false},
        {u"C:\\App\\Quorvane.exe", u"C:App\\Quorvane.exe", false},
        {u"\\\\srv\\sh\\a.exe", u"//srv/sh/a.exe", true},
        {u"\\\\srv\\share", u"\\\\srv\\share\\", true},
        {u"\\\\srv\\sh\\a.exe", u"\\\\SRV\\sh\\a.exe", false},
        {u"\\\\?\\C:\\a.exe", u"\\\\?\\c:\\a.exe", true},
        {u"\\\\?\\C:\\a.exe", u"C:\\a.exe", false},
        {u"\\\\.\\C:\\a.exe", u"\\\\?\\C:\\a.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same);
}

TEST(WinPath, JoinAddsOneSeparator) {
    EXPECT_EQ(join_path(u"C:\\App", u"_"), u"C:\\App\\_");
    EXPECT_EQ(join_path(u"C:\\", u"App"), u"C:\\App");
}

} // namespace
