// The names of the application folder's entries that every update keeps.
#include <gtest/gtest.h>

#include "update/kept_entries.h"
#include "update_test_support.h"

namespace {

// Only these are the uninstaller's own: a copy from the update would break it.
TEST(UninstallerFileNames, AreUninsThreeDigitsAndDatExeOrMsgInAnyCase) {
    struct Case {
        std::u16string name;
        bool uninstaller;
    };
    for (const Case& c : std::vector<Case>{{u"unins000.dat", true},   {u"unins000.exe", true},
                                           {u"unins000.msg", true},   {u"unins123.dat", true},
                                           {u"UNINS001.EXE", true},   {u"Unins000.Msg", true},
                                           {u"uninstall-guide.txt", false}, {u"uninst.ico", false},
                                           {u"unins000.txt", false},  {u"unins0000.dat", false},
                                           {u"unins00.dat", false},   {u"unins00a.exe", false},
                                           {u"unins000.dat.tmp", false}, {u"unins000.dat ", false},
                                           {u"xunins000.dat", false}, {u"unins", false}, {u"", false}})
        EXPECT_EQ(is_uninstaller_file_name(c.name), c.uninstaller) << utf16_to_utf8_lossy(c.name);
}

} // namespace
