// The path rule as kill_process_if_found applies it: the module path as the
// system reports it against the code path as the installer passed it.
#include <gtest/gtest.h>

#include "base/win_path.h"

namespace {

TEST(TargetPath, ModulePathMatchesTheCodePathByComponents) {
    const std::u16string module = u"C:\\Program Files\\Quorvane\\Quorvane.exe";
    struct Case {
        std::u16string target;
        bool same;
    } cases[] = {
        {u"c:/Program Files/Quorvane/Quorvane.exe", true},
        {u"C:\\\\Program Files\\\\Quorvane\\\\Quorvane.exe", true},
        {u"C:\\Program Files\\.\\Quorvane\\Quorvane.exe\\", true},
        {u"C:\\Program Files\\quorvane\\Quorvane.exe", false},
        {u"C:\\Program Files\\Quorvane\\QUORVANE.EXE", false},
        {u"C:\\Program Files\\Quorvane\\_\\..\\Quorvane.exe", false},  // ".." is a name like any other
        {u"\\\\?\\C:\\Program Files\\Quorvane\\Quorvane.exe", false},  // another kind of prefix
        {u"Program Files\\Quorvane\\Quorvane.exe", false},
        // Names as the system reads them: a folder's one trailing dot goes, and
        // every trailing dot and space of the last name; nothing else.
        {u"C:\\Program Files\\Quorvane.\\Quorvane.exe", true},
        {u"C:\\Program Files.\\Quorvane\\Quorvane.exe. . ", true},
        {u"C:\\Program Files\\Quorvane..\\Quorvane.exe", false},
        {u"C:\\Program Files\\Quorvane \\Quorvane.exe", false},
        {u"\\\\?\\C:\\Program Files\\Quorvane.\\Quorvane.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_path(module, c.target), c.same) << c.target.size();
}

TEST(TargetPath, PrefixesCompareByKindAndContent) {
    struct Case {
        std::u16string a, b;
        bool same;
    } cases[] = {
        {u"\\\\srv\\share\\App\\Quorvane.exe", u"//srv\\share/App//Quorvane.exe", true},
        {u"\\\\srv\\share\\App\\Quorvane.exe", u"\\\\srv\\SHARE\\App\\Quorvane.exe", false},
        {u"\\\\?\\UNC\\srv\\share\\App\\Quorvane.exe", u"\\\\srv\\share\\App\\Quorvane.exe", false},
        {u"\\\\?\\UNC\\srv\\share\\App\\Quorvane.exe", u"\\\\?\\UNC\\srv\\share\\App\\\\Quorvane.exe", true},
        // A verbatim path is split at backslashes only.
        {u"\\\\?\\C:\\App\\Quorvane.exe", u"\\\\?\\C:\\App/Quorvane.exe", false},
        {u"\\\\?\\C:\\App\\Quorvane.exe", u"\\\\?\\c:\\App\\Quorvane.exe", true},
        {u"\\\\.\\C:\\App\\Quorvane.exe", u"\\\\.\\C:/App/Quorvane.exe", true},
    };
    for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a.size() << " " << c.b.size();
}

} // namespace
