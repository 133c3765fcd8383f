// Moving the update folder's entries into place on an in-memory tree: the
// checks that none lands on what the update keeps and that every folder can
// move, the moves (a folder entry by entry when it will not move whole), and
// the removal of the emptied update folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
        f.add_file(u"C:\\App\\_\\" + name, "new " + utf16_to_utf8_lossy(name));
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

TEST_F(UpdateTree, EmptyUpdateFolderMovesNothingAndIsRemoved) {
    FakeFileSystem e;
    e.add_folder(u"C:\\E");
    e.add_file(u"C:\\E\\unins000.dat");
    e.add_folder(u"C:\\E\\_");
    UpdateContext context{log.log(), hooks, e};
    ASSERT_TRUE(move_update_entries(context, u"C:\\E", u"C:\\E\\_"));
    EXPECT_TRUE(only(e.calls, "move").empty());
    EXPECT_EQ(log.lines(), (Lines{"INFO Delete: C:\\E\\_"}));
    EXPECT_EQ(e.tree(u"C:\\E"), (std::vector<std::u16string>{u"unins000.dat"}));
}

TEST_F(UpdateTree, WhatAppearsInTheUpdateFolderDuringTheMovesGoesWithIt) {
    fs.failing_renames[u"C:\\App\\_\\Quorvane.exe"] = 11;
    retry.answers = {MessageBoxAnswer::Retry};
    retry.before_answer = [&] { fs.add_file(u"C:\\App\\_\\late.tmp"); };
    ASSERT_TRUE(move_update(context(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_FALSE(fs.exists(u"C:\\App\\_"));
    EXPECT_FALSE(fs.exists(u"C:\\App\\late.tmp"));
    EXPECT_EQ(fs.content(u"C:\\App\\Quorvane.exe"), "new exe");
}

// The uninstaller's files stay the installer's: a file of the update named
// like one of them would make the product impossible to uninstall.
TEST_F(UpdateTree, UpdateEntryCannotReplaceAKeptUninstallerFile) {
    fs.add_file(u"C:\\App\\_\\unins000.exe", "new uninstaller");
    auto moved = move_update(context(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(),
              "Update folder entry \"unins000.exe\" cannot replace the kept entry C:\\App\\unins000.exe");
    EXPECT_EQ(fs.content(u"C:\\App\\unins000.exe"), "uninstaller");
    EXPECT_TRUE(fs.exists(u"C:\\App\\Quorvane.exe"));
}

TEST_F(UpdateTree, QuotedNamesUseTheEscapes) {
    fs.add_file(u"C:\\App\\_\\it's \"new\"\t.txt");
    ASSERT_TRUE(move_update(context(), u"C:\\App\\unins000.dat"));
    Lines lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO Rename: \"it\\'s \\\"new\\\"\\t.txt\" (attempt 1)"),
              lines.end());
}

TEST_F(UpdateTree, EntryNameThatIsNotUnicodeFails) {
    fs.add_file(std::u16string(u"C:\\App\\_\\bad") + char16_t(0xD800));
    auto moved = move_update(context(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), "Could not get entry name");
}

// Windows refuses to rename a folder while any file below it is open (a
// scanner reading the new files). Before anything is opened or deleted each
// folder of "_" is renamed beside itself and back, through the retries.
TEST_F(UpdateTree, FolderOfTheUpdateIsTriedBeforeAnythingIsOpened) {
    int scans = 3;
    fs.open_elsewhere[u"C:\\App\\_\\resources\\app.asar"] = [&] { return scans-- > 0; };
    ASSERT_TRUE(move_update(context(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(retry.pauses, (std::vector<std::uint32_t>{50, 200, 450}));
    EXPECT_TRUE(retry.prompts.empty());
    const Lines lines = log.lines();
    const Lines checks(lines.begin() + 1, lines.begin() + 6);
    EXPECT_EQ(checks, (Lines{
                          "INFO Check move: C:\\App\\_\\resources (attempt 1)",
                          "INFO Check move: C:\\App\\_\\resources (attempt 2)",
                          "INFO Check move: C:\\App\\_\\resources (attempt 3)",
                          "INFO Check move: C:\\App\\_\\resources (attempt 4)",
                          "INFO Check move: C:\\App\\_\\~move-check (attempt 1)",
                      }));
    EXPECT_EQ(lines[6], "INFO Reading directory: C:\\App");
    auto first_open = std::find_if(fs.calls.begin(), fs.calls.end(), [](auto& c) { return c.starts_with("open "); });
    const std::string away = "C:\\App\\_\\resources -> C:\\App\\_\\~move-check";
    EXPECT_EQ(only({fs.calls.begin(), first_open}, "move"),
              (std::vector<std::string>{away, away, away, away, "C:\\App\\_\\~move-check -> C:\\App\\_\\resources"}))
        << "every check before the first open";
    EXPECT_EQ(fs.content(u"C:\\App\\resources\\app.asar"), "new asar");
    EXPECT_FALSE(fs.exists(u"C:\\App\\_"));
}

// A folder that cannot be moved, or not moved back, fails the update with
// the old installation whole: nothing was opened.
TEST_F(UpdateTree, FolderThatCannotBeMovedFailsBeforeAnythingIsOpened) {
    struct Case {
        const char* what;
        std::function<void(FakeFileSystem&)> arrange;
        std::string prompt_subject;
    };
    const Case cases[] = {
        {"held below", [](FakeFileSystem& f) {
             f.open_elsewhere[u"C:\\App\\_\\resources\\app.asar"] = [] { return true; };
         }, "C:\\App\\_\\resources"},
        {"not back", [](FakeFileSystem& f) { f.failing_renames[u"C:\\App\\_\\~move-check"] = 11; },
         "C:\\App\\_\\~move-check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFileSystem f;
        add_update_tree(f);
        c.arrange(f);
        ScriptedRetry r;
        RetryHooks h = r.hooks();
        CapturedLog l;
        auto moved = move_update({l.log(), h, f}, u"C:\\App\\unins000.dat");
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(), ACCESS_DENIED);
        EXPECT_EQ(r.pauses.size(), 10u);
        ASSERT_EQ(r.prompts.size(), 1u);
        EXPECT_TRUE(r.prompts[0].starts_with("There was an error while Checking that a directory can be moved: " +
                                             c.prompt_subject + ":\n\n"))
            << r.prompts[0];
        EXPECT_TRUE(only(f.calls, "open").empty());
        EXPECT_TRUE(moves_into_place(f.calls).empty());
        EXPECT_EQ(f.content(u"C:\\App\\a.dll"), "old dll");
    }
}

// A scanner that opens a file after the check: the folder is made in the
// application folder and filled entry by entry, a subfolder with nothing
// open below it in one rename, the held file renamed (delete sharing).
TEST_F(UpdateTree, FolderThatWillNotMoveAtTheMoveIsMovedEntryByEntry) {
    fs.add_folder(u"C:\\App\\_\\resources\\locales");
    fs.add_file(u"C:\\App\\_\\resources\\locales\\en.pak", "new en");
    fs.add_folder(u"C:\\App\\_\\resources\\img");
    fs.add_file(u"C:\\App\\_\\resources\\img\\a.png", "new png");
    ASSERT_TRUE(fs.set_attributes(u"C:\\App\\_\\resources", ATTRIBUTE_DIRECTORY | ATTRIBUTE_READONLY));
    // Awake once the old installation is gone.
    fs.open_elsewhere[u"C:\\App\\_\\resources\\locales\\en.pak"] = [&] { return !fs.exists(u"C:\\App\\a.dll"); };
    ASSERT_TRUE(move_update(context(), u"C:\\App\\unins000.dat"));
    EXPECT_TRUE(retry.prompts.empty());
    EXPECT_EQ(fs.tree(u"C:\\App\\resources"),
              (std::vector<std::u16string>{u"app.asar", u"img\\", u"img\\a.png", u"locales\\", u"locales\\en.pak"}));
    EXPECT_EQ(fs.content(u"C:\\App\\resources\\locales\\en.pak"), "new en");
    EXPECT_EQ(fs.attributes(u"C:\\App\\resources"), ATTRIBUTE_DIRECTORY | ATTRIBUTE_READONLY);
    EXPECT_FALSE(fs.exists(u"C:\\App\\_"));
    EXPECT_TRUE(has_call(fs.calls, "move C:\\App\\_\\resources\\img -> C:\\App\\resources\\img"));
    Lines lines = log.lines();
    Lines tail(std::find(lines.begin(), lines.end(), "INFO Rename: \"Quorvane.exe\" (attempt 1)"), lines.end());
    EXPECT_EQ(tail, (Lines{
                        "INFO Rename: \"Quorvane.exe\" (attempt 1)",
                        "INFO Rename: \"resources\" (attempt 1)",
                        "INFO Move entries one by one: C:\\App\\_\\resources",
                        "INFO Rename: C:\\App\\_\\resources\\app.asar (attempt 1)",
                        "INFO Rename: C:\\App\\_\\resources\\locales (attempt 1)",
                        "INFO Move entries one by one: C:\\App\\_\\resources\\locales",
                        "INFO Rename: C:\\App\\_\\resources\\locales\\en.pak (attempt 1)",
                        "INFO Rename: C:\\App\\_\\resources\\img (attempt 1)",
                        "INFO Delete: C:\\App\\_",
                    }));
}

// A file that will not move even so fails as a held file does: its retries,
// then the prompt that names it; Cancel fails the update.
TEST_F(UpdateTree, FileThatWillNotMoveEntryByEntryIsRetriedThenAsked) {
    fs.open_elsewhere[u"C:\\App\\_\\resources\\app.asar"] = [&] { return !fs.exists(u"C:\\App\\a.dll"); };
    fs.failing_renames[u"C:\\App\\_\\resources\\app.asar"] = 100;
    auto moved = move_update(context(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), ACCESS_DENIED);
    EXPECT_EQ(retry.pauses.size(), 10u);
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_TRUE(retry.prompts[0].starts_with("There was an error while Renaming: C:\\App\\_\\resources\\app.asar:\n\n"))
        << retry.prompts[0];
    EXPECT_TRUE(fs.exists(u"C:\\App\\resources"));
    EXPECT_EQ(fs.content(u"C:\\App\\_\\resources\\app.asar"), "new asar");
}

// The check parks each folder under a name that no entry of the update
// folder has in any letter case, and puts it back: the tree is as before.
TEST_F(UpdateTree, TheMoveCheckParksFoldersUnderAnUnusedName) {
    struct Case {
        std::vector<std::u16string> taken;
        std::string parked;
    };
    const Case cases[] = {
        {{}, "C:\\App\\_\\~move-check"},
        {{u"~Move-Check"}, "C:\\App\\_\\~move-check1"},
        {{u"~move-check", u"~MOVE-CHECK1"}, "C:\\App\\_\\~move-check2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parked);
        FakeFileSystem f;
        add_update_tree(f);
        for (const auto& name : c.taken) f.add_file(u"C:\\App\\_\\" + name, "taken");
        const auto before = f.tree(u"C:\\App\\_");
        ASSERT_TRUE(check_update_folders_can_move({log.log(), hooks, f}, u"C:\\App\\_"));
        EXPECT_EQ(only(f.calls, "move"),
                  (std::vector<std::string>{"C:\\App\\_\\resources -> " + c.parked,
                                            c.parked + " -> C:\\App\\_\\resources"}));
        EXPECT_EQ(f.tree(u"C:\\App\\_"), before);
    }
}

} // namespace
