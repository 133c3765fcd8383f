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
    UpdateEnv env{log.log(), hooks, e};
    ASSERT_TRUE(move_update_entries(env, u"C:\\E", u"C:\\E\\_"));
    EXPECT_TRUE(only(e.calls, "move").empty());
    EXPECT_EQ(log.lines(), (Lines{"INFO Delete: C:\\E\\_"}));
    EXPECT_EQ(e.tree(u"C:\\E"), (std::vector<std::u16string>{u"unins000.dat"}));
}


TEST_F(UpdateTree, WhatAppearsInTheUpdateFolderDuringTheMovesGoesWithIt) {
    fs.failing_renames[u"C:\\App\\_\\resources"] = 11;
    retry.answers = {MessageBoxAnswer::Retry};
    retry.before_answer = [&] { fs.add_file(u"C:\\App\\_\\late.tmp"); };
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_FALSE(fs.exists(u"C:\\App\\_"));
    EXPECT_FALSE(fs.exists(u"C:\\App\\late.tmp"));
    EXPECT_EQ(fs.content(u"C:\\App\\resources\\app.asar"), "new asar");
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
    UpdateEnv e{log.log(), hooks, missing};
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

} // namespace
