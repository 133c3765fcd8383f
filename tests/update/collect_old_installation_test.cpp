// Collecting the old installation on an in-memory tree: what is kept, the
// order of opens, files and folders that another program holds, and the
// links that stop the update before anything is deleted (Unix links act as
// Wine's do: every call reaches the target).
#include <gtest/gtest.h>

#include "linked_tree.h"
#include "update/collect_old_installation.h"
#include "update/delete_old_installation.h"
#include "update/kept_entries.h"
#include "update/update_sequence.h"
#include "update_tree.h"

namespace {

TEST_F(UpdateTree, CollectOpensEveryOldFileLevelByLevelAndDeletesNothing) {
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old) << old.error().text();
    EXPECT_EQ(old->top_level_dirs,
              (std::vector<std::u16string>{u"C:\\App\\mytools", u"C:\\App\\res", u"C:\\App\\lib"}));
    EXPECT_EQ(old->files.size(), 8u);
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
        EXPECT_EQ(is_kept_top_level_name(c.name), c.kept) << utf16_to_utf8_lossy(c.name);
}

TEST_F(UpdateTree, FolderWithOnlyKeptEntriesIsReadOnceAndNothingHappens) {
    FakeFileSystem bare;
    bare.add_folder(u"C:\\B");
    bare.add_folder(u"C:\\B\\_");
    bare.add_file(u"C:\\B\\unins000.dat");
    bare.add_file(u"C:\\B\\unins000.exe");
    UpdateContext e{log.log(), hooks, bare};
    auto old = collect_old_installation(e, u"C:\\B");
    ASSERT_TRUE(old);
    ASSERT_TRUE(delete_old_installation(e, std::move(*old)));
    EXPECT_EQ(log.lines(), (Lines{"INFO Reading directory: C:\\B", "INFO Collected all directories and file handles",
                                  "INFO All file handles marked for deletion", "INFO All files deleted"}));
    EXPECT_EQ(bare.tree(u"C:\\B"), (std::vector<std::u16string>{u"_\\", u"unins000.dat", u"unins000.exe"}));
}

TEST_F(UpdateTree, HeldFileStopsEverythingBeforeAnyDeletion) {
    fs.held[u"C:\\App\\res\\x.txt"] = [] { return true; };
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_FALSE(old);
    EXPECT_EQ(old.error().text(), "Failed to create file handle: in use\r\n");
    // 16 attempts, the prompt after the sixteenth; 62 s of pauses before it.
    EXPECT_EQ(retry.pauses.size(), 15u);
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

// Past the limit of open files no wait helps: the collection fails at the
// first refusal, with no pause and no prompt, naming how many files were open.
TEST_F(UpdateTree, TooManyOpenFilesFailsAtOnceNamingTheLimit) {
    fs.open_file_limit = 2;  // Quorvane.exe and a.dll; the third old file is refused
    auto moved = move_update(context(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(),
              "Too many open files: the system refused to open C:\\App\\Unins001.dat while 2 files of the old "
              "installation were open, which the update holds until all are deleted. Raise the limit of open files "
              "(under Wine: ulimit -n before the wineserver starts).");
    EXPECT_TRUE(retry.pauses.empty());
    EXPECT_TRUE(retry.prompts.empty());
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_TRUE(only(fs.calls, "mark").empty());
    EXPECT_TRUE(moves_into_place(fs.calls).empty());
    Lines lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO Get file handle: C:\\App\\Unins001.dat (attempt 1)"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO Get file handle: C:\\App\\Unins001.dat (attempt 2)"), 0);
}

TEST_F(UpdateTree, RetryAfterTheHolderLetGoStartsAFreshCountAndSucceeds) {
    bool holding = true;
    fs.held[u"C:\\App\\a.dll"] = [&] { return holding; };
    retry.answers = {MessageBoxAnswer::Retry};
    retry.before_answer = [&] { holding = false; };
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.pauses.size(), 15u) << "no pause between the Retry answer and the next attempt";
    Lines lines = log.lines();
    auto retried = std::find(lines.begin(), lines.end(), "INFO Get file handle: C:\\App\\a.dll (attempt 16)");
    ASSERT_NE(retried, lines.end());
    EXPECT_EQ(*(retried + 1), "INFO Get file handle: C:\\App\\a.dll (attempt 1)");
}

TEST_F(UpdateTree, OldFileNameThatIsNotUnicodeFailsWithNothingDeleted) {
    fs.add_file(std::u16string(u"C:\\App\\lib\\bad") + char16_t(0xDC00));
    auto moved = move_update(context(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), "Could not get entry name");
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_TRUE(fs.exists(u"C:\\App\\a.dll"));
}

// Links at the top level stay, to a folder or to a file (Wine lists the
// latter as a plain file): the update goes through and the targets are whole.
TEST_F(LinkedTree, UnixLinksAtTheTopLevelStayAndTheUpdateCompletes) {
    fs.add_unix_link(u"C:\\App\\dir-link", u"C:\\Outside\\inner");
    fs.add_unix_link(u"C:\\App\\file-link", u"C:\\Outside\\f.txt");
    ASSERT_TRUE(move_update(context(), u"C:\\App\\unins000.dat"));
    expect_outside_untouched();
    EXPECT_TRUE(fs.exists(u"C:\\App\\dir-link"));
    EXPECT_TRUE(fs.exists(u"C:\\App\\file-link"));
    EXPECT_EQ(fs.content(u"C:\\App\\Quorvane.exe"), "new exe");
    EXPECT_FALSE(has_call(fs.calls, "list C:\\App\\dir-link"));
    EXPECT_EQ(fs.open_handles(), 0u);
}

class CollectedLinkCases : public LinkedTree, public ::testing::WithParamInterface<LinkCase> {};

// Under Wine a link inside a folder could only be removed through its target:
// the update stops before anything is deleted, and the prompt, the log and
// the error name the link.
TEST_P(CollectedLinkCases, InsideAFolderFailsBeforeAnythingIsDeleted) {
    const LinkCase& c = GetParam();
    fs.add_unix_link(c.link, c.target);
    auto before = fs.tree(u"C:\\App");
    auto moved = move_update(context(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), link_error(c.link));
    ASSERT_EQ(retry.prompts.size(), 1u) << "asked at once: waiting removes no link";
    EXPECT_EQ(retry.prompts[0], format_retry_prompt("checking for links", moved.error()));
    expect_nothing_deleted();
    EXPECT_EQ(fs.tree(u"C:\\App"), before);
    expect_outside_untouched();
    EXPECT_EQ(count_lines(log.lines(), "WARN " + link_error(c.link)), 1u);
}

INSTANTIATE_TEST_SUITE_P(FolderAndFile, CollectedLinkCases, ::testing::ValuesIn(LINKS_INSIDE_FOLDERS));

TEST_F(LinkedTree, RetryAfterTheUserRemovedTheLinkGoesOn) {
    const std::u16string link = u"C:\\App\\res\\sub\\to-folder";
    fs.add_unix_link(link, u"C:\\Outside\\inner");
    retry.answers = {MessageBoxAnswer::Retry};
    retry.before_answer = [&] { fs.remove_unix_link(link); };
    ASSERT_TRUE(move_update(context(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(retry.prompts.size(), 1u);
    expect_outside_untouched();
    EXPECT_FALSE(fs.exists(u"C:\\App\\res"));
}

// What the user puts in the link's place belongs to the old installation.
TEST_F(LinkedTree, WhatReplacedTheLinkIsCollectedAndDeleted) {
    const std::u16string link = u"C:\\App\\lib\\to-file";
    fs.add_unix_link(link, u"C:\\Outside\\f.txt");
    retry.answers = {MessageBoxAnswer::Retry};
    retry.before_answer = [&] {
        fs.remove_unix_link(link);
        fs.add_file(link, "a copy");
    };
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old) << old.error().text();
    EXPECT_EQ(old->files.size(), 9u);
    ASSERT_TRUE(delete_old_installation(context(), std::move(*old)));
    EXPECT_FALSE(fs.exists(link));
    expect_outside_untouched();
}

TEST_F(UpdateTree, EveryFolderOfTheOldInstallationIsCheckedForItsRemoval) {
    ASSERT_TRUE(collect_old_installation(context(), u"C:\\App"));
    // Neither the kept folders nor links: only what the removal will take.
    EXPECT_EQ(only(fs.calls, "check"),
              (Lines{"C:\\App\\mytools", "C:\\App\\res", "C:\\App\\lib", "C:\\App\\res\\sub"}));
}

// A process whose current folder lies inside the application keeps that
// folder from being removed: found before any deletion, retried like a held
// file, and Cancel leaves the old installation whole.
TEST_F(UpdateTree, HeldFolderStopsEverythingBeforeAnyDeletion) {
    auto before = fs.tree(u"C:\\App");
    fs.held_folders[u"C:\\App\\res\\sub"] = [] { return true; };
    auto moved = move_update(context(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), "Failed to create directory handle: in use\r\n");
    EXPECT_EQ(retry.pauses.size(), 15u);
    EXPECT_EQ(retry.pauses.back(), 11250u);
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.prompts[0], format_retry_prompt("Opening directory handle: C:\\App\\res\\sub", moved.error()));
    EXPECT_TRUE(only(fs.calls, "mark").empty());
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.tree(u"C:\\App"), before);
    Lines lines = log.lines();
    EXPECT_EQ(count_lines(lines, "WARN Could not open directory for removal: C:\\App\\res\\sub (attempt 16)"), 1u);
    EXPECT_EQ(count_lines(lines, "WARN Could not open directory for removal: C:\\App\\res\\sub (attempt 17)"), 0u);
}

TEST_F(UpdateTree, RetryAfterTheFolderWasLetGoGoesOn) {
    bool holding = true;
    fs.held_folders[u"C:\\App\\lib"] = [&] { return holding; };
    retry.answers = {MessageBoxAnswer::Retry};
    retry.before_answer = [&] { holding = false; };
    ASSERT_TRUE(move_update(context(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_FALSE(fs.exists(u"C:\\App\\lib"));
}

// Under Wine a Unix link to a folder may list as a plain folder, without the
// reparse-point attribute: only its resolved name tells it apart, and the
// collection asks about it like any link, its target never opened.
TEST_F(LinkedTree, UnixLinkListedAsAPlainFolderIsFoundByItsResolvedName) {
    const std::u16string link = u"C:\\App\\lib\\plain-link";
    fs.add_unix_link(link, u"C:\\Outside\\inner", true);
    ASSERT_EQ(fs.entry_of(link)->attributes, ATTRIBUTE_DIRECTORY) << "listed as a plain folder";
    auto moved = move_update(context(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), link_error(link));
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_FALSE(has_call(fs.calls, "list " + utf16_to_utf8_lossy(link)));
    EXPECT_FALSE(has_call(fs.calls, "open C:\\Outside\\inner\\keep.txt"));
    EXPECT_FALSE(has_call(fs.calls, "open " + utf16_to_utf8_lossy(link) + "\\keep.txt"));
    expect_nothing_deleted();
    expect_outside_untouched();
}

// On Windows no link passes for a file: the handle of each old file tells
// what it holds (opened without following a link), and Wine's name check is
// not made. A file swapped for a link after the listing is never marked: at
// the top it stays, in a folder it goes as a link with the folder.
TEST_F(UpdateTree, OnWindowsTheHandleTellsAFileSwappedForALink) {
    fs.links_pass_as_files = false;
    fs.swapped_for_links = {u"C:\\App\\a.dll", u"C:\\App\\res\\x.txt"};
    ASSERT_TRUE(move_update(context(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(fs.handle_name_queries, 0u);
    const auto marks = only(fs.calls, "mark");
    EXPECT_FALSE(has_call(marks, "C:\\App\\a.dll"));
    EXPECT_FALSE(has_call(marks, "C:\\App\\res\\x.txt"));
    EXPECT_TRUE(has_call(marks, "C:\\App\\res\\sub\\deep.txt")) << "the other files go as ever";
    EXPECT_EQ(fs.content(u"C:\\App\\a.dll"), "old dll");
    EXPECT_FALSE(fs.exists(u"C:\\App\\res"));
    EXPECT_EQ(fs.content(u"C:\\App\\Quorvane.exe"), "new exe");
    EXPECT_EQ(fs.open_handles(), 0u);
}

// Under Wine, where a Unix link keeps no tag, every opened old file's name
// is checked.
TEST_F(UpdateTree, UnderWineEveryOpenedFileIsCheckedByName) {
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    EXPECT_EQ(fs.handle_name_queries, old->files.size());
    EXPECT_GT(old->files.size(), 0u);
}

} // namespace
