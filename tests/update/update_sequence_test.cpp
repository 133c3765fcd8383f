// The update sequence on an in-memory tree: moving the entries of the update
// folder into place, removing it, and the order of the whole file-level update.
#include <gtest/gtest.h>

#include "update/move_update_entries.h"
#include "update/update_sequence.h"
#include "update_tree.h"

namespace {


TEST_F(UpdateTree, SuccessfulMoveUpdateLogsEveryStepInOrder) {
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(fs.tree(u"C:\\App"),
              (std::vector<std::u16string>{u"Quorvane.exe", u"flink", u"resources\\", u"resources\\app.asar",
                                           u"tools\\", u"tools\\keep.txt", u"unins000.dat", u"unins000.exe"}));
    EXPECT_EQ(fs.content(u"C:\\App\\Quorvane.exe"), "new exe");
    Lines lines = log.lines();
    EXPECT_EQ(lines.front(), "INFO move_update: C:\\App\\unins000.dat, _");
    Lines tail(std::find(lines.begin(), lines.end(), "INFO All files deleted"), lines.end());
    EXPECT_EQ(tail, (Lines{
                        "INFO All files deleted",
                        "INFO Delete directory recursively: C:\\App\\mytools (attempt 1)",
                        "INFO Delete directory recursively: C:\\App\\res (attempt 1)",
                        "INFO Delete directory recursively: C:\\App\\lib (attempt 1)",
                        "INFO Rename: \"Quorvane.exe\" (attempt 1)",
                        "INFO Rename: \"resources\" (attempt 1)",
                        "INFO Delete: C:\\App\\_",
                    }));
}


TEST_F(UpdateTree, EmptyUpdateFolderMovesNothingAndIsRemoved) {
    FakeFileSystem e;
    e.add_folder(u"C:\\E");
    e.add_file(u"C:\\E\\unins000.dat");
    e.add_folder(u"C:\\E\\_");
    UpdateContext env{log.log(), hooks, e};
    ASSERT_TRUE(move_update_entries(env, u"C:\\E", u"C:\\E\\_"));
    EXPECT_TRUE(only(e.calls, "move").empty());
    EXPECT_EQ(log.lines(), (Lines{"INFO Delete: C:\\E\\_"}));
    EXPECT_EQ(e.tree(u"C:\\E"), (std::vector<std::u16string>{u"unins000.dat"}));
}


TEST_F(UpdateTree, WhatAppearsInTheUpdateFolderDuringTheMovesGoesWithIt) {
    fs.failing_renames[u"C:\\App\\_\\Quorvane.exe"] = 11;
    retry.answers = {MessageBoxAnswer::Retry};
    retry.before_answer = [&] { fs.add_file(u"C:\\App\\_\\late.tmp"); };
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_FALSE(fs.exists(u"C:\\App\\_"));
    EXPECT_FALSE(fs.exists(u"C:\\App\\late.tmp"));
    EXPECT_EQ(fs.content(u"C:\\App\\Quorvane.exe"), "new exe");
}


// The uninstaller's files stay the installer's: a file of the update named
// like one of them would make the product impossible to uninstall.
TEST_F(UpdateTree, UpdateEntryCannotReplaceAKeptUninstallerFile) {
    fs.add_file(u"C:\\App\\_\\unins000.exe", "new uninstaller");
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(),
              "Update folder entry \"unins000.exe\" cannot replace the kept entry C:\\App\\unins000.exe");
    EXPECT_EQ(fs.content(u"C:\\App\\unins000.exe"), "uninstaller");
    EXPECT_TRUE(fs.exists(u"C:\\App\\Quorvane.exe"));
}


TEST_F(UpdateTree, QuotedNamesUseTheEscapes) {
    fs.add_file(u"C:\\App\\_\\it's \"new\"\t.txt");
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    Lines lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO Rename: \"it\\'s \\\"new\\\"\\t.txt\" (attempt 1)"),
              lines.end());
}


TEST_F(UpdateTree, EntryNameThatIsNotUnicodeFails) {
    fs.add_file(std::u16string(u"C:\\App\\_\\bad") + char16_t(0xD800));
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), "Could not get entry name");
}


TEST_F(UpdateTree, MissingOrFileUpdateFolderFailsBeforeAnythingIsOpened) {
    FakeFileSystem missing;
    missing.add_folder(u"C:\\M");
    missing.add_file(u"C:\\M\\a.dll");
    UpdateContext e{log.log(), hooks, missing};
    EXPECT_EQ(move_update(e, u"C:\\M\\unins000.dat").error(), NOT_FOUND);
    missing.add_file(u"C:\\M\\_");
    EXPECT_EQ(move_update(e, u"C:\\M\\unins000.dat").error().text(), "Update folder is not a directory");
    EXPECT_TRUE(only(missing.calls, "open").empty());
}


TEST_F(UpdateTree, DoUpdateOfARootFailsBeforeAnythingIsTouched) {
    auto done = do_update(env(), u"C:\\");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "Could not get parent path of uninstdat");
    EXPECT_TRUE(fs.calls.empty());
    EXPECT_EQ(log.lines(), (Lines{"INFO do_update: C:\\, _"}));
}


TEST_F(UpdateTree, DoUpdateMovesThenTriesThePatch) {
    ASSERT_TRUE(do_update(env(), u"C:\\App\\Quorvane.exe"));
    Lines lines = log.lines();
    EXPECT_EQ(lines[0], "INFO do_update: C:\\App\\Quorvane.exe, _");
    EXPECT_EQ(lines[1], "INFO move_update: C:\\App\\unins000.dat, _");
    // The in-memory unins000.dat is no real file: the patch fails, the update does not.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "WARN Failed to patch uninst.dat file");
    EXPECT_EQ(lines[lines.size() - 3], "INFO Delete: C:\\App\\_");
}


TEST_F(UpdateTree, FailedRemovalOfTheUpdateFolderFailsTheUpdateWithoutThePatch) {
    fs.failing_removals.insert_or_assign(u"C:\\App\\_", ACCESS_DENIED);
    auto done = do_update(env(), u"C:\\App\\Quorvane.exe");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), ACCESS_DENIED);
    EXPECT_TRUE(retry.prompts.empty()) << "the update folder is removed once, without retries";
    Lines lines = log.lines();
    EXPECT_EQ(lines.back(), "INFO Delete: C:\\App\\_");
    EXPECT_TRUE(fs.exists(u"C:\\App\\Quorvane.exe"));
}

// Windows refuses to rename a folder while any file below it is open (a
// scanner reading the new files). Before anything is opened or deleted each
// folder of "_" is renamed beside itself and back, through the retries.
TEST_F(UpdateTree, FolderOfTheUpdateIsTriedBeforeAnythingIsOpened) {
    int scans = 3;
    fs.open_elsewhere[u"C:\\App\\_\\resources\\app.asar"] = [&] { return scans-- > 0; };
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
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
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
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
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), ACCESS_DENIED);
    EXPECT_EQ(retry.pauses.size(), 10u);
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_TRUE(retry.prompts[0].starts_with("There was an error while Renaming: C:\\App\\_\\resources\\app.asar:\n\n"))
        << retry.prompts[0];
    EXPECT_TRUE(fs.exists(u"C:\\App\\resources"));
    EXPECT_EQ(fs.content(u"C:\\App\\_\\resources\\app.asar"), "new asar");
}

} // namespace
