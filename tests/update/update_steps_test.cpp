// The file-level update on an in-memory tree: what is kept, the order of
// opens, deletions and moves, the log records, and what a failure leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "update/move_update_entries.h"
#include "update/old_installation.h"
#include "update/update_sequence.h"
#include "update_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Keeps the calls of one verb in the order they were made and cuts off the verb with its space:
// for "list", the call "list C:\App" becomes "C:\App". The verb must stand at the start of the
// call, so "mark" does not pick up the "unmark" calls.
std::vector<std::string> only(const std::vector<std::string>& calls, const std::string& verb) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.starts_with(verb + " ")) out.push_back(c.substr(verb.size() + 1));
    return out;
}

// Needs the whole call, verb and path, to match, so a call on an entry further down the same
// folder does not count.
bool has_call(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// An application folder as the installer leaves it before the updater runs.
class UpdateTree : public ::testing::Test {
protected:
    // Eight of these files are old ones that must go: three at the top, one in mytools, two in
    // res, one in res\sub and one in lib. The tests rely on that number and on the order here,
    // since a folder's entries are listed as they were added: mytools, then res, then lib. Adding
    // or moving an entry changes the handle counts and the expected logs.
    void SetUp() override {
        fs.add_folder(u"C:\\App");
        fs.add_file(u"C:\\App\\Quorvane.exe", "old exe");
        fs.add_file(u"C:\\App\\a.dll", "old dll");
        fs.add_file(u"C:\\App\\unins000.dat", "log");
        fs.add_file(u"C:\\App\\unins000.exe", "uninstaller");
        fs.add_file(u"C:\\App\\Unins001.dat", "not the uninstaller's: other case");
        fs.add_folder(u"C:\\App\\tools");
        fs.add_file(u"C:\\App\\tools\\keep.txt");
        fs.add_folder(u"C:\\App\\mytools");
        fs.add_file(u"C:\\App\\mytools\\m.txt");
        fs.add_folder(u"C:\\App\\_");
        fs.add_file(u"C:\\App\\_\\Quorvane.exe", "new exe");
        fs.add_folder(u"C:\\App\\_\\resources");
        fs.add_file(u"C:\\App\\_\\resources\\app.asar", "new asar");
        fs.add_folder(u"C:\\App\\res");
        // The fifth old file to be opened, after three at the top and mytools\m.txt. Tests that
        // make it fail therefore have four files already handled before it.
        fs.add_file(u"C:\\App\\res\\x.txt");
        fs.add_file(u"C:\\App\\res\\unins000.dat", "deleted: not at the top");
        fs.add_folder(u"C:\\App\\res\\sub");
        fs.add_file(u"C:\\App\\res\\sub\\deep.txt");
        fs.add_link(u"C:\\App\\res\\dlink", true);
        fs.add_folder(u"C:\\App\\lib");
        fs.add_file(u"C:\\App\\lib\\y.txt");
        // A file link at the top level is neither opened for deletion nor removed, so it is still
        // there after a whole update.
        fs.add_link(u"C:\\App\\flink", false);
    }

    // Each call makes a new environment over the same tree, log and hooks, so the collection and
    // the deletion within one test act on the same state.
    UpdateEnv env() { return {log.log(), hooks, fs}; }

    FakeFileSystem fs;
    CapturedLog log;
    ScriptedRetry retry;
    // Must stay below retry, because members are initialised in the order they are declared and
    // this one is made from retry. Answers a test sets on retry later still take effect through
    // these hooks.
    RetryHooks hooks = retry.hooks();
};

// The collection gathers what the deletion will need, open file handles and the folders to remove,
// and changes nothing in the tree by itself.
TEST_F(UpdateTree, CollectOpensEveryOldFileLevelByLevelAndDeletesNothing) {
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old) << old.error().text();
    // res\sub is missing here because removing res takes it along.
    EXPECT_EQ(old->top_level_dirs, (std::vector<std::u16string>{u"C:\\App\\mytools", u"C:\\App\\res", u"C:\\App\\lib"}));
    EXPECT_EQ(old->file_handles.size(), 8u);
    // res\sub is read after lib although its parent came before lib: a folder found while reading
    // waits until the current level is done.
    EXPECT_EQ(only(fs.calls, "list"), (Lines{"C:\\App", "C:\\App\\mytools", "C:\\App\\res", "C:\\App\\lib",
                                             "C:\\App\\res\\sub"}));
    EXPECT_EQ(log.lines(), (Lines{
                               "INFO Reading directory: C:\\App",
                               "INFO Get file handle: C:\\App\\Quorvane.exe (attempt 1)",
                               "INFO Get file handle: C:\\App\\a.dll (attempt 1)",
                               "INFO Get file handle: C:\\App\\Unins001.dat (attempt 1)",
                               "INFO Reading directory: C:\\App\\mytools",
                               "INFO Get file handle: C:\\App\\mytools\\m.txt (attempt 1)",
                               "INFO Reading directory: C:\\App\\res",
                               "INFO Get file handle: C:\\App\\res\\x.txt (attempt 1)",
                               "INFO Get file handle: C:\\App\\res\\unins000.dat (attempt 1)",
                               "INFO Reading directory: C:\\App\\lib",
                               "INFO Get file handle: C:\\App\\lib\\y.txt (attempt 1)",
                               "INFO Reading directory: C:\\App\\res\\sub",
                               "INFO Get file handle: C:\\App\\res\\sub\\deep.txt (attempt 1)",
                               "INFO Collected all directories and file handles",
                           }));
    // A file that cannot be opened has to be found while no file is marked yet, so marking belongs
    // to the deletion that follows.
    EXPECT_TRUE(only(fs.calls, "mark").empty());
    EXPECT_TRUE(fs.exists(u"C:\\App\\a.dll"));
}

TEST_F(UpdateTree, KeptNamesAreExactAndOnlyAtTheTop) {
    struct Case {
        std::u16string name;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{{u"_", true}, {u"tools", true}, {u"unins000.dat", true},
                                           {u"unins", true}, {u"uninstall helper.txt", true},
                                           {u"Tools", false}, {u"TOOLS", false}, {u"mytools", false},
                                           {u"tools2", false}, {u"Unins000.dat", false}, {u"xunins", false},
                                           {u"__", false}, {u"", false}})
        EXPECT_EQ(is_kept_top_level_name(c.name), c.kept) << u8(c.name);
}

TEST_F(UpdateTree, FolderWithOnlyKeptEntriesIsReadOnceAndNothingHappens) {
    FakeFileSystem bare;
    bare.add_folder(u"C:\\B");
    bare.add_folder(u"C:\\B\\_");
    bare.add_file(u"C:\\B\\unins000.dat");
    bare.add_file(u"C:\\B\\unins000.exe");
    UpdateEnv e{log.log(), hooks, bare};
    auto old = collect_old_installation(e, u"C:\\B");
    ASSERT_TRUE(old);
    ASSERT_TRUE(delete_old_installation(e, std::move(*old)));
    // Both deletion records are written even with no handle to mark or close, so the log has the
    // same stages for a folder that had nothing to delete.
    EXPECT_EQ(log.lines(), (Lines{"INFO Reading directory: C:\\B", "INFO Collected all directories and file handles",
                                  "INFO All file handles marked for deletion", "INFO All files deleted"}));
    EXPECT_EQ(bare.tree(u"C:\\B"), (std::vector<std::u16string>{u"_\\", u"unins000.dat", u"unins000.exe"}));
}

TEST_F(UpdateTree, DeleteMarksAllThenClosesAllThenRemovesTopLevelFolders) {
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    // Drops the calls of the collection, so that the counts and positions below belong to the
    // deletion alone.
    fs.calls.clear();
    ASSERT_TRUE(delete_old_installation(env(), std::move(*old)));

    // Every mark comes before the first close; folders go only after the files.
    auto first_close = std::find_if(fs.calls.begin(), fs.calls.end(), [](auto& c) { return c.starts_with("close"); });
    // Closing a marked handle deletes its file for good. A close between two marks would make it
    // impossible to back out when a later file refuses its mark.
    EXPECT_TRUE(std::none_of(first_close, fs.calls.end(), [](auto& c) { return c.starts_with("mark"); }));
    // Comparing the two lists checks the order as well: handles are closed in the order in which
    // they were marked.
    EXPECT_EQ(only(fs.calls, "mark"), only(fs.calls, "close"));
    EXPECT_EQ(only(fs.calls, "close").size(), 8u);
    // The link inside a removed folder goes as a link; nothing lists through it.
    EXPECT_FALSE(has_call(fs.calls, "list C:\\App\\res\\dlink"));
    // A folder link is removed with the folder call on its own path, which leaves its target
    // alone.
    EXPECT_TRUE(has_call(fs.calls, "rmdir C:\\App\\res\\dlink"));
    EXPECT_EQ(fs.open_handles(), 0u);

    EXPECT_EQ(fs.tree(u"C:\\App"), (std::vector<std::u16string>{
                                       u"_\\", u"_\\Quorvane.exe", u"_\\resources\\", u"_\\resources\\app.asar",
                                       u"flink", u"tools\\", u"tools\\keep.txt", u"unins000.dat", u"unins000.exe"}));
    Lines lines = log.lines();
    Lines tail(std::find(lines.begin(), lines.end(), "INFO All file handles marked for deletion"), lines.end());
    EXPECT_EQ(tail, (Lines{
                        "INFO All file handles marked for deletion",
                        "INFO All files deleted",
                        "INFO Delete directory recursively: C:\\App\\mytools (attempt 1)",
                        "INFO Delete directory recursively: C:\\App\\res (attempt 1)",
                        "INFO Delete directory recursively: C:\\App\\lib (attempt 1)",
                    }));
}

TEST_F(UpdateTree, HeldFileStopsEverythingBeforeAnyDeletion) {
    // The holder never lets go, so every attempt on this file fails and the attempts run out.
    fs.held[u"C:\\App\\res\\x.txt"] = [] { return true; };
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_FALSE(old);
    EXPECT_EQ(old.error().text(), "Failed to create file handle: in use\r\n");
    // 16 attempts, the prompt after the sixteenth; 62 s of pauses before it.
    EXPECT_EQ(retry.pauses.size(), 15u);
    // Fifteen pauses lie between sixteen attempts; none follows the last one, where the user is
    // asked instead.
    EXPECT_EQ(retry.pauses.back(), 11250u);
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.prompts[0],
              "There was an error while Opening file handle: C:\\App\\res\\x.txt:\n\nFailed to create file handle: "
              "in use\r\n\n\nPlease verify there are no Quorvane processes still executing.");
    // Every handle opened before is closed again, and nothing was marked.
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_TRUE(only(fs.calls, "mark").empty());
    EXPECT_TRUE(fs.exists(u"C:\\App\\a.dll"));
    Lines lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO Get file handle: C:\\App\\res\\x.txt (attempt 16)"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO Get file handle: C:\\App\\res\\x.txt (attempt 17)"), 0);
}

TEST_F(UpdateTree, RetryAfterTheHolderLetGoStartsAFreshCountAndSucceeds) {
    bool holding = true;
    fs.held[u"C:\\App\\a.dll"] = [&] { return holding; };
    retry.answers = {MessageBoxAnswer::Retry};
    // Runs while the prompt is up, before its answer is returned, as if the user had closed the
    // program and then pressed Retry. The next attempt finds the file free.
    retry.before_answer = [&] { holding = false; };
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.pauses.size(), 15u) << "no pause between the Retry answer and the next attempt";
    Lines lines = log.lines();
    auto retried = std::find(lines.begin(), lines.end(), "INFO Get file handle: C:\\App\\a.dll (attempt 16)");
    ASSERT_NE(retried, lines.end());
    // The record right after attempt 16 is attempt 1, not 17: a Retry answer gives the file a full
    // new round of attempts.
    EXPECT_EQ(*(retried + 1), "INFO Get file handle: C:\\App\\a.dll (attempt 1)");
}

// A running program's image opens for deletion but refuses the mark. Closing
// the handles would delete every file marked before it: the marks are taken
// back first, and the log names the file before the prompt is shown.
TEST_F(UpdateTree, FileThatRefusesTheMarkLeavesTheOldInstallationWhole) {
    // Taken before the collection, so the comparison after the failure covers the opening, the
    // marking and the way back out.
    auto before = fs.tree(u"C:\\App");
    fs.refusing_mark = {u"C:\\App\\res\\x.txt"};
    // Puts a record of its own into the log when the prompt comes up, so that the order of the
    // warning and the prompt can be checked further down.
    retry.before_answer = [&] { log.log().info("(prompt)"); };
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.calls.clear();
    auto deleted = delete_old_installation(env(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text(), "Failed to mark file for deletion: refused\r\n");
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.prompts[0], format_retry_prompt("marking a file for deletion", deleted.error()));
    // Marking gets eleven attempts, so ten pauses, where opening a file gets sixteen attempts and
    // fifteen pauses.
    EXPECT_EQ(retry.pauses.size(), 10u);

    EXPECT_EQ(fs.tree(u"C:\\App"), before) << "every old file is still there";
    EXPECT_EQ(fs.open_handles(), 0u);
    // The four files marked before it lose their marks before any handle is closed.
    const Lines first_four{"C:\\App\\Quorvane.exe", "C:\\App\\a.dll", "C:\\App\\Unins001.dat",
                           "C:\\App\\mytools\\m.txt"};
    // The file that refused has no mark to take back, and the files after it were never reached,
    // so neither appears here.
    EXPECT_EQ(only(fs.calls, "unmark"), first_four);
    auto first_close = std::find_if(fs.calls.begin(), fs.calls.end(), [](auto& c) { return c.starts_with("close"); });
    auto last_unmark = std::find(fs.calls.begin(), fs.calls.end(), "unmark C:\\App\\mytools\\m.txt");
    // A missing unmark call would make find return the end, which is not before any close, so the
    // comparison fails in that case too.
    EXPECT_LT(last_unmark, first_close);
    // Four files took their mark at the first attempt and res\x.txt was tried eleven times, which
    // makes 15 calls. The three files after it add none.
    EXPECT_EQ(only(fs.calls, "mark").size(), 4u + 11u);

    Lines lines = log.lines();
    auto prompt = std::find(lines.begin(), lines.end(), "INFO (prompt)");
    ASSERT_NE(prompt, lines.end());
    // Guards the step back to the record before the prompt, which would leave the vector if the
    // prompt came first.
    ASSERT_NE(prompt, lines.begin());
    EXPECT_EQ(*(prompt - 1), "WARN Could not mark for deletion: C:\\App\\res\\x.txt");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO All file handles marked for deletion"), 0);
}

// Taking the marks back goes on past a file that refuses. That file is lost once its handle
// closes, but stopping there would lose the files whose marks had not been cleared yet.
TEST_F(UpdateTree, MarkThatCannotBeTakenBackIsLoggedAndTheOthersAreStillCleared) {
    fs.refusing_mark = {u"C:\\App\\res\\x.txt"};
    fs.refusing_unmark = {u"C:\\App\\a.dll"};
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    ASSERT_FALSE(delete_old_installation(env(), std::move(*old)));
    // The refusing a.dll is the second of the four, so a count of four shows that the two after it
    // were still tried.
    EXPECT_EQ(only(fs.calls, "unmark").size(), 4u);
    // Only the file whose mark stayed is gone.
    EXPECT_FALSE(fs.exists(u"C:\\App\\a.dll"));
    EXPECT_TRUE(fs.exists(u"C:\\App\\Quorvane.exe"));
    EXPECT_TRUE(fs.exists(u"C:\\App\\Unins001.dat"));
    EXPECT_TRUE(fs.exists(u"C:\\App\\mytools\\m.txt"));
    Lines lines = log.lines();
    // The error's text ends in the system's line break (the log splits there).
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "WARN Could not clear the deletion mark of C:\\App\\a.dll: Failed to clear the deletion "
                         "mark: refused\r"),
              1);
}

TEST_F(UpdateTree, FailedCloseLeavesNoOtherHandleOpen) {
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    // Set after the collection, so that opening and marking succeed and the closing stage is the
    // first to fail.
    fs.failing_close = ACCESS_DENIED;
    auto deleted = delete_old_installation(env(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), ACCESS_DENIED);
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.pauses.size(), 10u);
    // The first handle was tried 11 times; each of the other seven once on the way out.
    EXPECT_EQ(only(fs.calls, "close").size(), 11u + 7u);
    Lines lines = log.lines();
    // The warning names the handle that was retried, not one of the seven that were closed on the
    // way out.
    EXPECT_EQ(lines.back(), "WARN Could not close the file handle of C:\\App\\Quorvane.exe");
}

TEST_F(UpdateTree, VanishedTopLevelFolderIsPassedOverSilently) {
    FakeFileSystem v;
    v.add_folder(u"C:\\V");
    v.add_folder(u"C:\\V\\gone");
    v.add_folder(u"C:\\V\\stay");
    UpdateEnv e{log.log(), hooks, v};
    auto old = collect_old_installation(e, u"C:\\V");
    ASSERT_TRUE(old);
    // Removes the folder between the two stages: the collection has already noted it, and the
    // deletion has to cope with its absence.
    ASSERT_TRUE(v.remove_directory(u"C:\\V\\gone"));
    ASSERT_TRUE(delete_old_installation(e, std::move(*old)));
    Lines lines = log.lines();
    Lines tail(lines.end() - 2, lines.end());
    // The vanished folder leaves no attempt in the log and is no error, and the folder after it is
    // still removed.
    EXPECT_EQ(tail, (Lines{"INFO All files deleted", "INFO Delete directory recursively: C:\\V\\stay (attempt 1)"}));
    EXPECT_TRUE(v.tree(u"C:\\V").empty());
}

TEST_F(UpdateTree, FolderThatWillNotGoIsRetriedElevenTimes) {
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    // mytools is the first folder to be removed, and its file is already gone by then. The old
    // files are past saving at this point, unlike when a mark is refused.
    fs.failing_removals.insert_or_assign(u"C:\\App\\mytools", ACCESS_DENIED);
    auto deleted = delete_old_installation(env(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text(), "Access is denied. (os error 5)");
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_TRUE(retry.prompts[0].starts_with("There was an error while Deleting a directory: C:\\App\\mytools:\n\n"));
    Lines lines = log.lines();
    // No record of res or lib follows: the first folder that will not go ends the deletion.
    EXPECT_EQ(lines.back(), "INFO Delete directory recursively: C:\\App\\mytools (attempt 11)");
}

TEST_F(UpdateTree, SuccessfulMoveUpdateLogsEveryStepInOrder) {
    // The argument is the path of the uninstall log; the folder that holds it is the one updated.
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    // resources arrives with app.asar inside after a single rename, because an entry of "_" moves
    // whole and not file by file.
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
    // This local hides the fixture's env(), so the call below works on the small tree but still
    // writes to the fixture's log.
    UpdateEnv env{log.log(), hooks, e};
    // Called directly and not through move_update, so the log holds neither the opening record nor
    // those of the collection.
    ASSERT_TRUE(move_update_entries(env, u"C:\\E", u"C:\\E\\_"));
    EXPECT_TRUE(only(e.calls, "move").empty());
    EXPECT_EQ(log.lines(), (Lines{"INFO Delete: C:\\E\\_"}));
    EXPECT_EQ(e.tree(u"C:\\E"), (std::vector<std::u16string>{u"unins000.dat"}));
}

TEST_F(UpdateTree, WhatAppearsInTheUpdateFolderDuringTheMovesGoesWithIt) {
    // Eleven failures use up one round of attempts, so the prompt appears once and the first
    // attempt after Retry succeeds.
    fs.failing_renames[u"C:\\App\\_\\resources"] = 11;
    retry.answers = {MessageBoxAnswer::Retry};
    // The new file turns up while the moves are under way, when the entries to move have already
    // been read.
    retry.before_answer = [&] { fs.add_file(u"C:\\App\\_\\late.tmp"); };
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_FALSE(fs.exists(u"C:\\App\\_"));
    // late.tmp is not moved into the application folder. It disappears with "_", which is removed
    // with everything in it.
    EXPECT_FALSE(fs.exists(u"C:\\App\\late.tmp"));
    EXPECT_EQ(fs.content(u"C:\\App\\resources\\app.asar"), "new asar");
}

// The kept uninstaller is not deleted beforehand. The rename puts the new file over it, so a kept
// name can still be updated.
TEST_F(UpdateTree, UpdateEntryReplacesAKeptUninstallerFile) {
    fs.add_file(u"C:\\App\\_\\unins000.exe", "new uninstaller");
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(fs.content(u"C:\\App\\unins000.exe"), "new uninstaller");
}

// A rename can never put a folder onto a kept entry, nor anything onto a kept
// folder: found before anything is opened, the old installation stays whole.
TEST_F(UpdateTree, UpdateEntryThatCannotLandOnAKeptEntryFailsBeforeAnythingIsOpened) {
    struct Case {
        std::string name;
        std::function<void(FakeFileSystem&)> arrange;
        std::string error;
    };
    // The cases cover a folder onto a folder, a folder onto a file, the update folder's own name,
    // and a file onto a folder. A file onto a kept file is left out because that one works.
    const Case cases[] = {
        {"folder tools", [](FakeFileSystem& f) { f.add_folder(u"C:\\App\\_\\tools"); },
         "Update folder entry \"tools\" cannot replace the kept entry C:\\App\\tools"},
        {"folder onto a kept uninstaller file", [](FakeFileSystem& f) { f.add_folder(u"C:\\App\\_\\unins000.exe"); },
         "Update folder entry \"unins000.exe\" cannot replace the kept entry C:\\App\\unins000.exe"},
        {"folder named like the update folder", [](FakeFileSystem& f) { f.add_folder(u"C:\\App\\_\\_"); },
         "Update folder entry \"_\" cannot replace the kept entry C:\\App\\_"},
        {"file onto the kept folder", [](FakeFileSystem& f) { f.add_file(u"C:\\App\\_\\tools", "new"); },
         "Update folder entry \"tools\" cannot replace the kept entry C:\\App\\tools"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own tree and log, as a leftover entry of one case would stop the next
        // one with the wrong error. The fixture's retry is shared, so its prompts must stay empty
        // over the whole loop.
        FakeFileSystem f;
        f.add_folder(u"C:\\App");
        f.add_file(u"C:\\App\\Quorvane.exe", "old exe");
        f.add_file(u"C:\\App\\unins000.exe", "uninstaller");
        f.add_folder(u"C:\\App\\tools");
        f.add_folder(u"C:\\App\\_");
        f.add_file(u"C:\\App\\_\\Quorvane.exe", "new exe");
        c.arrange(f);
        // Taken after arrange, so the entry in conflict is part of the tree that must come out
        // unchanged.
        auto before = f.tree(u"C:\\App");
        CapturedLog l;
        auto moved = move_update({l.log(), hooks, f}, u"C:\\App\\unins000.dat");
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().text(), c.error);
        EXPECT_TRUE(only(f.calls, "open").empty());
        EXPECT_TRUE(only(f.calls, "move").empty());
        EXPECT_EQ(f.tree(u"C:\\App"), before);
        // The check comes before the collection, so not even a "Reading directory" record follows
        // the opening one.
        EXPECT_EQ(l.lines(), (Lines{"INFO move_update: C:\\App\\unins000.dat, _"}));
        EXPECT_TRUE(retry.prompts.empty());
    }
}

// A kept name is no obstacle in itself: what counts is whether something is already there and
// whether a rename can replace it.
TEST_F(UpdateTree, KeptNamesOfTheUpdateThatCanLandAreMoved) {
    // A file replaces a kept file; a kept name the application folder lacks is free.
    fs.add_file(u"C:\\App\\_\\unins000.dat", "new log");
    fs.add_folder(u"C:\\App\\_\\unins-help");
    fs.add_file(u"C:\\App\\_\\unins-help\\a.txt", "help");
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(fs.content(u"C:\\App\\unins000.dat"), "new log");
    EXPECT_EQ(fs.content(u"C:\\App\\unins-help\\a.txt"), "help");
}

TEST_F(UpdateTree, QuotedNamesUseTheEscapes) {
    // The in-memory tree accepts this name, though Windows allows neither a double quote nor a tab
    // in a file name.
    fs.add_file(u"C:\\App\\_\\it's \"new\"\t.txt");
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    Lines lines = log.lines();
    // The apostrophe and the quotes each get a backslash, and the tab is written as a backslash
    // and a t. Without the escapes, a quote inside the name could be taken for its end.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO Rename: \"it\\'s \\\"new\\\"\\t.txt\" (attempt 1)"),
              lines.end());
}

TEST_F(UpdateTree, EntryNameThatIsNotUnicodeFails) {
    // A high surrogate without its partner is not valid UTF-16 and has no UTF-8 form. C++ does not
    // allow it as a universal character name in a literal, so it is appended as a number.
    fs.add_file(std::u16string(u"C:\\App\\_\\bad") + char16_t(0xD800));
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), "Could not get entry name");
}

TEST_F(UpdateTree, OldFileNameThatIsNotUnicodeFailsWithNothingDeleted) {
    // This time it is a lone low surrogate, in an old folder instead of "_". The collection reads
    // lib after it has opened files at the top, in mytools and in res, so there are handles to
    // close on the way out.
    fs.add_file(std::u16string(u"C:\\App\\lib\\bad") + char16_t(0xDC00));
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), "Could not get entry name");
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_TRUE(fs.exists(u"C:\\App\\a.dll"));
}

TEST_F(UpdateTree, MissingOrFileUpdateFolderFailsBeforeAnythingIsOpened) {
    FakeFileSystem missing;
    missing.add_folder(u"C:\\M");
    missing.add_file(u"C:\\M\\a.dll");
    UpdateEnv e{log.log(), hooks, missing};
    // a.dll would be opened by the collection if it ran, so the empty list of opens further down
    // shows that the update folder is checked first.
    EXPECT_EQ(move_update(e, u"C:\\M\\unins000.dat").error(), NOT_FOUND);
    missing.add_file(u"C:\\M\\_");
    EXPECT_EQ(move_update(e, u"C:\\M\\unins000.dat").error().text(), "Update folder is not a directory");
    EXPECT_TRUE(only(missing.calls, "open").empty());
}

TEST_F(UpdateTree, DoUpdateOfARootFailsBeforeAnythingIsTouched) {
    auto done = do_update(env(), u"C:\\");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "Could not get parent path of uninstdat");
    // A drive root has no parent to look for unins000.dat in, so the run ends without one call to
    // the file system.
    EXPECT_TRUE(fs.calls.empty());
    EXPECT_EQ(log.lines(), (Lines{"INFO do_update: C:\\, _"}));
}

TEST_F(UpdateTree, DoUpdateMovesThenTriesThePatch) {
    ASSERT_TRUE(do_update(env(), u"C:\\App\\Quorvane.exe"));
    Lines lines = log.lines();
    EXPECT_EQ(lines[0], "INFO do_update: C:\\App\\Quorvane.exe, _");
    // The name of the program is replaced by unins000.dat in the same folder.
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
    // The patch would log a warning on this tree, so ending at this record shows that it was never
    // tried.
    EXPECT_EQ(lines.back(), "INFO Delete: C:\\App\\_");
    EXPECT_TRUE(fs.exists(u"C:\\App\\Quorvane.exe"));
}

TEST(RemoveFolderTree, FolderThatIsALinkLosesOnlyTheLink) {
    FakeFileSystem fs;
    fs.add_link(u"C:\\L", true);
    ASSERT_TRUE(remove_folder_tree(fs, u"C:\\L"));
    // The single call shows that the link was not listed first. Listing it would lead into the
    // target and put the target's contents at risk.
    EXPECT_EQ(fs.calls, (Lines{"rmdir C:\\L"}));
}

TEST(RemoveFolderTree, FileLinksGoByNameAndDeepTreesGoEntirely) {
    FakeFileSystem fs;
    std::u16string path = u"C:\\T";
    fs.add_folder(path);
    fs.add_link(path + u"\\f", false);
    // The path grows to 4 + 300 * 2 = 604 characters. Each folder has to be emptied before it can
    // go, so the removal must reach the leaf at the bottom and work its way back up.
    for (int i = 0; i < 300; ++i) {
        path += u"\\d";
        fs.add_folder(path);
    }
    fs.add_file(path + u"\\leaf");
    ASSERT_TRUE(remove_folder_tree(fs, u"C:\\T"));
    EXPECT_FALSE(fs.exists(u"C:\\T"));
    // A link to a file goes with the file call, where a link to a folder takes the folder one.
    EXPECT_TRUE(has_call(fs.calls, "delete C:\\T\\f"));
}

TEST(RemoveFolderTree, FirstFailureEndsTheRemoval) {
    FakeFileSystem fs;
    fs.add_folder(u"C:\\T");
    fs.add_file(u"C:\\T\\a");
    fs.add_file(u"C:\\T\\b");
    fs.add_file(u"C:\\T\\c");
    fs.failing_removals.insert_or_assign(u"C:\\T\\b", ACCESS_DENIED);
    auto removed = remove_folder_tree(fs, u"C:\\T");
    EXPECT_EQ(removed.error(), ACCESS_DENIED);
    // Entries go in the order they were added: a is gone, b refused, and c was not tried. What was
    // removed before the failure is not put back.
    EXPECT_EQ(fs.tree(u"C:\\T"), (std::vector<std::u16string>{u"b", u"c"}));
}

} // namespace
