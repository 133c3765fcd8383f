// Moving the update folder's entries into place on an in-memory tree: the
// check that none lands on what the update keeps, and the moves.
#include <gtest/gtest.h>

#include "update/kept_entries.h"
#include "update/move_update_entries.h"
#include "update/update_sequence.h"
#include "update_tree.h"

namespace {

// What an entry of the update folder would land on is looked up as the
// system finds it (any letter case, short names) and judged by its real name:
// a folder can never replace a kept entry or a link, nor anything a kept
// folder, and nothing replaces the uninstaller's files. Found before anything
// is opened, the old installation stays whole.
TEST_F(UpdateTree, UpdateEntryThatCannotLandOnAKeptEntryFailsBeforeAnythingIsOpened) {
    struct Case {
        std::string name;
        std::function<void(FakeFileSystem&)> arrange;
        std::string error;
    };
    const Case cases[] = {
        {"folder tools", [](FakeFileSystem& f) { f.add_folder(u"C:\\App\\_\\tools"); },
         "Update folder entry \"tools\" cannot replace the kept entry C:\\App\\tools: the installer must install "
         "tools straight into the application folder's tools folder, not through the update folder "
         "(packaging/README.md says how)"},
        {"folder Tools beside the kept tools", [](FakeFileSystem& f) { f.add_folder(u"C:\\App\\_\\Tools"); },
         "Update folder entry \"Tools\" cannot replace the kept entry C:\\App\\tools" +
             std::string(TOOLS_THROUGH_UPDATE_FOLDER_FIX)},
        {"a short name of a kept folder",
         [](FakeFileSystem& f) {
             f.add_folder(u"C:\\App\\unins-data");
             f.set_short_name(u"C:\\App\\unins-data", u"UNINS-~1");
             f.add_file(u"C:\\App\\_\\UNINS-~1", "new");
         },
         "Update folder entry \"UNINS-~1\" cannot replace the kept entry C:\\App\\unins-data"},
        {"folder onto a kept uninstaller file", [](FakeFileSystem& f) { f.add_folder(u"C:\\App\\_\\unins000.exe"); },
         "Update folder entry \"unins000.exe\" cannot replace the kept entry C:\\App\\unins000.exe"},
        {"file onto the uninstaller", [](FakeFileSystem& f) { f.add_file(u"C:\\App\\_\\unins000.exe", "new"); },
         "Update folder entry \"unins000.exe\" cannot replace the kept entry C:\\App\\unins000.exe"},
        {"file onto the uninstall log", [](FakeFileSystem& f) { f.add_file(u"C:\\App\\_\\unins000.dat", "new"); },
         "Update folder entry \"unins000.dat\" cannot replace the kept entry C:\\App\\unins000.dat"},
        {"file onto the uninstall log in other letter case",
         [](FakeFileSystem& f) { f.add_file(u"C:\\App\\_\\UNINS000.DAT", "new"); },
         "Update folder entry \"UNINS000.DAT\" cannot replace the kept entry C:\\App\\unins000.dat"},
        {"folder named like the update folder", [](FakeFileSystem& f) { f.add_folder(u"C:\\App\\_\\_"); },
         "Update folder entry \"_\" cannot replace the kept entry C:\\App\\_"},
        {"file onto the kept folder", [](FakeFileSystem& f) { f.add_file(u"C:\\App\\_\\tools", "new"); },
         "Update folder entry \"tools\" cannot replace the kept entry C:\\App\\tools" +
             std::string(TOOLS_THROUGH_UPDATE_FOLDER_FIX)},
        {"file onto the uninstaller's messages in other letter case",
         [](FakeFileSystem& f) {
             f.add_file(u"C:\\App\\Unins001.MSG", "messages");
             f.add_file(u"C:\\App\\_\\unins001.msg", "new");
         },
         "Update folder entry \"unins001.msg\" cannot replace the kept entry C:\\App\\Unins001.MSG"},
        {"folder onto a kept folder whose name begins with unins",
         [](FakeFileSystem& f) {
             f.add_folder(u"C:\\App\\uninst-docs");
             f.add_folder(u"C:\\App\\_\\uninst-docs");
         },
         "Update folder entry \"uninst-docs\" cannot replace the kept entry C:\\App\\uninst-docs"},
        {"folder onto a Unix link to a folder (Wine's untagged kind)",
         [](FakeFileSystem& f) {
             f.add_folder(u"C:\\Scratch");
             f.add_file(u"C:\\Scratch\\mine.txt", "mine");
             f.add_unix_link(u"C:\\App\\data", u"C:\\Scratch");
             f.add_folder(u"C:\\App\\_\\data");
         },
         "Update folder entry \"data\" cannot replace the kept entry C:\\App\\data"},
        {"folder onto a link to a folder",
         [](FakeFileSystem& f) {
             f.add_link(u"C:\\App\\data", true);
             f.add_folder(u"C:\\App\\_\\data");
         },
         "Update folder entry \"data\" cannot replace the kept entry C:\\App\\data"},
        {"folder onto a link to a file",
         [](FakeFileSystem& f) {
             f.add_link(u"C:\\App\\notes", false);
             f.add_folder(u"C:\\App\\_\\Notes");
         },
         "Update folder entry \"Notes\" cannot replace the kept entry C:\\App\\notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFileSystem f;
        f.add_folder(u"C:\\App");
        f.add_file(u"C:\\App\\Quorvane.exe", "old exe");
        f.add_file(u"C:\\App\\unins000.dat", "log");
        f.add_file(u"C:\\App\\unins000.exe", "uninstaller");
        f.add_folder(u"C:\\App\\tools");
        f.add_folder(u"C:\\App\\_");
        f.add_file(u"C:\\App\\_\\Quorvane.exe", "new exe");
        c.arrange(f);
        auto before = f.tree(u"C:\\");
        CapturedLog l;
        auto moved = move_update({l.log(), hooks, f}, u"C:\\App\\unins000.dat");
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().text(), c.error);
        EXPECT_TRUE(only(f.calls, "open").empty());
        EXPECT_TRUE(only(f.calls, "move").empty());
        EXPECT_EQ(f.tree(u"C:\\"), before);
        EXPECT_EQ(l.lines(), (Lines{"INFO move_update: C:\\App\\unins000.dat, _"}));
        EXPECT_TRUE(retry.prompts.empty());
    }
}

TEST_F(UpdateTree, EntriesOfTheUpdateThatCanLandAreMoved) {
    // A file replaces a kept file that is not the uninstaller's and a link to
    // a file; a kept name that the application folder lacks is free.
    FakeFileSystem f;
    f.add_folder(u"C:\\App");
    f.add_file(u"C:\\App\\unins000.dat", "log");
    f.add_file(u"C:\\App\\tools", "old tools");
    f.add_link(u"C:\\App\\flink", false);
    f.add_folder(u"C:\\App\\_");
    f.add_file(u"C:\\App\\_\\Quorvane.exe", "new exe");
    f.add_file(u"C:\\App\\_\\tools", "new tools");
    f.add_file(u"C:\\App\\_\\flink", "new file");
    f.add_folder(u"C:\\App\\_\\unins-help");
    f.add_file(u"C:\\App\\_\\unins-help\\a.txt", "help");
    // Application files that only begin like the uninstaller's: kept by the
    // removal, replaced by the update's.
    for (const std::u16string name : {u"uninstall-guide.txt", u"uninst.ico"}) {
        f.add_file(u"C:\\App\\" + name, "old");
        f.add_file(u"C:\\App\\_\\" + name, "new " + u8(name));
    }
    CapturedLog l;
    auto moved = move_update({l.log(), hooks, f}, u"C:\\App\\unins000.dat");
    ASSERT_TRUE(moved) << moved.error().text();
    EXPECT_EQ(f.tree(u"C:\\App"),
              (std::vector<std::u16string>{u"Quorvane.exe", u"flink", u"tools", u"unins-help\\", u"unins-help\\a.txt",
                                           u"unins000.dat", u"uninst.ico", u"uninstall-guide.txt"}));
    EXPECT_EQ(f.content(u"C:\\App\\uninstall-guide.txt"), "new uninstall-guide.txt");
    EXPECT_EQ(f.content(u"C:\\App\\uninst.ico"), "new uninst.ico");
    EXPECT_EQ(f.content(u"C:\\App\\tools"), "new tools");
    EXPECT_EQ(f.content(u"C:\\App\\flink"), "new file");
    EXPECT_EQ(f.content(u"C:\\App\\unins000.dat"), "log");
}

} // namespace
