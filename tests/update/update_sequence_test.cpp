// The file-level update's order on an in-memory tree: the checks, the
// collection, the deletion, the moves and the patch of the uninstall log.
#include <gtest/gtest.h>

#include "update/update_sequence.h"
#include "update_tree.h"

namespace {

// Runs move_update and do_update as wholes and reads their order back from the log, the recorded
// calls and the tree that is left. do_update logs the path it was given, passes the path of
// unins000.dat in the same folder to move_update, and tries the patch after the update folder is
// gone. A missing or wrong update folder, or a path without a parent, ends the run before a file
// is opened. A failed patch still counts as success, a failed removal of "_" does not.
TEST_F(UpdateTree, SuccessfulMoveUpdateLogsEveryStepInOrder) {
    ASSERT_TRUE(move_update(context(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(fs.tree(u"C:\\App"),
              (std::vector<std::u16string>{u"Quorvane.exe", u"flink", u"resources\\", u"resources\\app.asar",
                                           u"tools\\", u"tools\\keep.txt", u"unins000.dat", u"unins000.exe"}));
    EXPECT_EQ(fs.content(u"C:\\App\\Quorvane.exe"), "new exe");
    Lines lines = log.lines();
    EXPECT_EQ(lines.front(), "INFO move_update: C:\\App\\unins000.dat, _");
    // The tail starts where the old files are gone: old folders go next, then the new entries are
    // renamed into place, and "_" goes last because whatever it still holds goes with it.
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

TEST_F(UpdateTree, MissingOrFileUpdateFolderFailsBeforeAnythingIsOpened) {
    FakeFileSystem missing;
    missing.add_folder(u"C:\\M");
    missing.add_file(u"C:\\M\\a.dll");
    UpdateContext e{log.log(), hooks, missing};
    EXPECT_EQ(move_update(e, u"C:\\M\\unins000.dat").error(), NOT_FOUND);
    // The same tree now has a file under that name, so the error changes from not found to the
    // wrong kind.
    missing.add_file(u"C:\\M\\_");
    EXPECT_EQ(move_update(e, u"C:\\M\\unins000.dat").error().text(), "Update folder is not a directory");
    EXPECT_TRUE(only(missing.calls, "open").empty());
}

TEST_F(UpdateTree, DoUpdateOfARootFailsBeforeAnythingIsTouched) {
    auto done = do_update(context(), u"C:\\");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "Could not get parent path of uninstdat");
    EXPECT_TRUE(fs.calls.empty());
    EXPECT_EQ(log.lines(), (Lines{"INFO do_update: C:\\, _"}));
}

TEST_F(UpdateTree, DoUpdateMovesThenTriesThePatch) {
    ASSERT_TRUE(do_update(context(), u"C:\\App\\Quorvane.exe"));
    Lines lines = log.lines();
    EXPECT_EQ(lines[0], "INFO do_update: C:\\App\\Quorvane.exe, _");
    EXPECT_EQ(lines[1], "INFO move_update: C:\\App\\unins000.dat, _");
    // The in-memory unins000.dat is no real file: the patch fails, the update does not.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "WARN Failed to patch uninst.dat file");
    EXPECT_EQ(lines[lines.size() - 3], "INFO Delete: C:\\App\\_");
}

TEST_F(UpdateTree, FailedRemovalOfTheUpdateFolderFailsTheUpdateWithoutThePatch) {
    // The removal comes after the renames, so the failure leaves the new Quorvane.exe in place and
    // the log ends before the patch's warning.
    fs.failing_removals.insert_or_assign(u"C:\\App\\_", ACCESS_DENIED);
    auto done = do_update(context(), u"C:\\App\\Quorvane.exe");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), ACCESS_DENIED);
    EXPECT_TRUE(retry.prompts.empty()) << "the update folder is removed once, without retries";
    Lines lines = log.lines();
    EXPECT_EQ(lines.back(), "INFO Delete: C:\\App\\_");
    EXPECT_TRUE(fs.exists(u"C:\\App\\Quorvane.exe"));
}

} // namespace
