// Collecting the old installation on an in-memory tree whose Unix links act
// as Wine's do (every call reaches the target): which links stay, which stop
// the update before anything is deleted, folders that another program holds,
// and the removal of the collected folders (read-only ones, entries that
// appeared since, no second listing).
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "update/old_installation.h"
#include "base/win_path.h"
#include "update/update_sequence.h"
#include "update_tree.h"

namespace {

const std::vector<std::u16string> OUTSIDE_TREE{u"f.txt", u"inner\\", u"inner\\keep.txt"};

std::size_t count_lines(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

std::string link_error(const std::u16string& link) {
    return "The old installation holds a link, which the update cannot remove without touching its target: " +
           utf16_to_utf8_lossy(link);
}

// The fixture's application folder beside a folder of the user's that links lead to.
class LinkedTree : public UpdateTree {
protected:
    void SetUp() override {
        UpdateTree::SetUp();
        fs.add_folder(u"C:\\Outside");
        fs.add_file(u"C:\\Outside\\f.txt", "mine");
        fs.add_folder(u"C:\\Outside\\inner");
        fs.add_file(u"C:\\Outside\\inner\\keep.txt", "mine too");
    }
    void expect_outside_untouched() {
        EXPECT_EQ(fs.tree(u"C:\\Outside"), OUTSIDE_TREE);
        EXPECT_EQ(fs.content(u"C:\\Outside\\f.txt"), "mine");
    }
    void expect_nothing_deleted() {
        EXPECT_TRUE(only(fs.calls, "mark").empty());
        EXPECT_TRUE(only(fs.calls, "delete").empty());
        EXPECT_TRUE(only(fs.calls, "rmdir").empty());
        EXPECT_TRUE(moves_into_place(fs.calls).empty());
        EXPECT_EQ(fs.open_handles(), 0u);
    }
};

// A Unix link, to a folder or to a file, and where a case puts it.
struct LinkCase {
    std::u16string link, target;
};
std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << utf16_to_utf8_lossy(c.link); }

class LinkCases : public LinkedTree, public ::testing::WithParamInterface<LinkCase> {};

// Links at the top level stay, to a folder or to a file (Wine lists the
// latter as a plain file): the update goes through and the targets are whole.
TEST_F(LinkedTree, UnixLinksAtTheTopLevelStayAndTheUpdateCompletes) {
    fs.add_unix_link(u"C:\\App\\dir-link", u"C:\\Outside\\inner");
    fs.add_unix_link(u"C:\\App\\file-link", u"C:\\Outside\\f.txt");
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    expect_outside_untouched();
    EXPECT_TRUE(fs.exists(u"C:\\App\\dir-link"));
    EXPECT_TRUE(fs.exists(u"C:\\App\\file-link"));
    EXPECT_EQ(fs.content(u"C:\\App\\Quorvane.exe"), "new exe");
    EXPECT_FALSE(has_call(fs.calls, "list C:\\App\\dir-link"));
    EXPECT_EQ(fs.open_handles(), 0u);
}

// Under Wine a link inside a folder could only be removed through its target:
// the update stops before anything is deleted, and the prompt, the log and
// the error name the link.
TEST_P(LinkCases, InsideAFolderFailsBeforeAnythingIsDeleted) {
    const LinkCase& c = GetParam();
    fs.add_unix_link(c.link, c.target);
    auto before = fs.tree(u"C:\\App");
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), link_error(c.link));
    ASSERT_EQ(retry.prompts.size(), 1u) << "asked at once: waiting removes no link";
    EXPECT_EQ(retry.prompts[0], format_retry_prompt("checking for links", moved.error()));
    expect_nothing_deleted();
    EXPECT_EQ(fs.tree(u"C:\\App"), before);
    expect_outside_untouched();
    EXPECT_EQ(count_lines(log.lines(), "WARN " + link_error(c.link)), 1u);
}

// A Unix link that appears after the collection is not removed through its
// target either: the removal stops at it.
TEST_P(LinkCases, ThatAppearedSinceTheCollectionStopsTheRemovalUntouched) {
    const LinkCase& c = GetParam();
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.add_unix_link(c.link, c.target);
    auto deleted = delete_old_installation(env(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text(), "A link cannot be removed without touching its target: " + utf16_to_utf8_lossy(c.link));
    EXPECT_TRUE(fs.exists(c.link));
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(FolderAndFile, LinkCases,
                         ::testing::Values(LinkCase{u"C:\\App\\res\\sub\\to-folder", u"C:\\Outside\\inner"},
                                           LinkCase{u"C:\\App\\lib\\to-file", u"C:\\Outside\\f.txt"}));

TEST_F(LinkedTree, RetryAfterTheUserRemovedTheLinkGoesOn) {
    const std::u16string link = u"C:\\App\\res\\sub\\to-folder";
    fs.add_unix_link(link, u"C:\\Outside\\inner");
    retry.answers = {MessageBoxAnswer::Retry};
    retry.before_answer = [&] { fs.remove_unix_link(link); };
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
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
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old) << old.error().text();
    EXPECT_EQ(old->file_handles.size(), 9u);
    ASSERT_TRUE(delete_old_installation(env(), std::move(*old)));
    EXPECT_FALSE(fs.exists(link));
    expect_outside_untouched();
}

// The entries of "_" are renamed one by one, and Wine renames a Unix link's
// target: such an entry stops the update before anything is opened.
class UpdateFolderLinkCases : public LinkedTree, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(UpdateFolderLinkCases, FailBeforeAnythingIsOpened) {
    const LinkCase& c = GetParam();
    fs.add_unix_link(c.link, c.target);
    auto before = fs.tree(u"C:\\App");
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(),
              "The update folder holds a link, which the update cannot move without touching its target: " +
                  utf16_to_utf8_lossy(c.link));
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_TRUE(only(fs.calls, "open").empty());
    expect_nothing_deleted();
    EXPECT_EQ(fs.tree(u"C:\\App"), before);
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(FolderAndFile, UpdateFolderLinkCases,
                         ::testing::Values(LinkCase{u"C:\\App\\_\\to-folder", u"C:\\Outside\\inner"},
                                           LinkCase{u"C:\\App\\_\\to-file", u"C:\\Outside\\f.txt"}));

// A link deeper in "_" moves with its folder, as the link it is.
TEST_F(LinkedTree, UnixLinkDeeperInTheUpdateFolderMovesWithItsFolder) {
    fs.add_unix_link(u"C:\\App\\_\\resources\\deep-link", u"C:\\Outside\\inner");
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    EXPECT_TRUE(fs.exists(u"C:\\App\\resources\\deep-link"));
    EXPECT_FALSE(fs.exists(u"C:\\App\\_"));
    expect_outside_untouched();
}

TEST_F(UpdateTree, EveryFolderOfTheOldInstallationIsCheckedForItsRemoval) {
    ASSERT_TRUE(collect_old_installation(env(), u"C:\\App"));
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
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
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
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_FALSE(fs.exists(u"C:\\App\\lib"));
}

// The collection listed every folder; removing them lists again only a folder
// that still holds something: here the link the system knows as one, which
// goes as a link.
TEST_F(UpdateTree, FoldersAreRemovedDeepestFirstWithoutASecondListing) {
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.calls.clear();
    ASSERT_TRUE(delete_old_installation(env(), std::move(*old)));
    EXPECT_EQ(only(fs.calls, "list"), (Lines{"C:\\App\\res"}));
    EXPECT_EQ(only(fs.calls, "rmdir"), (Lines{"C:\\App\\mytools", "C:\\App\\res\\sub", "C:\\App\\res",
                                              "C:\\App\\res\\dlink", "C:\\App\\res", "C:\\App\\lib"}));
    EXPECT_FALSE(fs.exists(u"C:\\App\\res"));
}

TEST_F(LinkedTree, EntriesThatAppearedSinceTheCollectionGoWithTheirFolder) {
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.add_file(u"C:\\App\\res\\sub\\late.txt");
    fs.add_folder(u"C:\\App\\lib\\new");
    fs.add_file(u"C:\\App\\lib\\new\\late.txt");
    ASSERT_TRUE(delete_old_installation(env(), std::move(*old)));
    EXPECT_FALSE(fs.exists(u"C:\\App\\res"));
    EXPECT_FALSE(fs.exists(u"C:\\App\\lib"));
}

// The system refuses to remove a read-only folder; the attribute goes just
// before the removal, and comes back when the folder stays.
TEST_F(UpdateTree, ReadOnlyFoldersAreRemovedAndOneThatStaysKeepsTheAttribute) {
    ASSERT_TRUE(fs.set_attributes(u"C:\\App\\res\\sub", ATTRIBUTE_DIRECTORY | ATTRIBUTE_READONLY));
    ASSERT_TRUE(fs.set_attributes(u"C:\\App\\lib", ATTRIBUTE_DIRECTORY | ATTRIBUTE_READONLY));
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.calls.clear();
    fs.failing_removals.insert_or_assign(u"C:\\App\\lib", ACCESS_DENIED);
    ASSERT_FALSE(delete_old_installation(env(), std::move(*old)));
    auto sub_cleared = std::find(fs.calls.begin(), fs.calls.end(), "attrib C:\\App\\res\\sub -r");
    ASSERT_NE(sub_cleared, fs.calls.end());
    EXPECT_EQ(*(sub_cleared + 1), "rmdir C:\\App\\res\\sub");
    EXPECT_FALSE(fs.exists(u"C:\\App\\res"));
    // Eleven attempts on lib, each clearing and setting the attribute again.
    EXPECT_EQ(count_lines(fs.calls, "attrib C:\\App\\lib -r"), 11u);
    EXPECT_EQ(count_lines(fs.calls, "attrib C:\\App\\lib +r"), 11u);
    EXPECT_EQ(fs.calls.back(), "attrib C:\\App\\lib +r");
    EXPECT_EQ(fs.attributes(u"C:\\App\\lib"), ATTRIBUTE_DIRECTORY | ATTRIBUTE_READONLY);
}

// Under Wine a Unix link to a folder may list as a plain folder, without the
// reparse-point attribute: only its resolved name tells it apart, and the
// collection asks about it like any link, its target never opened.
TEST_F(LinkedTree, UnixLinkListedAsAPlainFolderIsFoundByItsResolvedName) {
    const std::u16string link = u"C:\\App\\lib\\plain-link";
    fs.add_unix_link(link, u"C:\\Outside\\inner", true);
    ASSERT_EQ(fs.entry_of(link)->attributes, ATTRIBUTE_DIRECTORY) << "listed as a plain folder";
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), link_error(link));
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_FALSE(has_call(fs.calls, "list " + utf16_to_utf8_lossy(link)));
    EXPECT_FALSE(has_call(fs.calls, "open C:\\Outside\\inner\\keep.txt"));
    EXPECT_FALSE(has_call(fs.calls, "open " + utf16_to_utf8_lossy(link) + "\\keep.txt"));
    expect_nothing_deleted();
    expect_outside_untouched();
}

void move_away(FakeFileSystem& fs, const std::u16string& folder) {
    ASSERT_TRUE(fs.move_replacing(folder, u"C:\\Moved\\" + *file_name(folder)));
}

// A folder the collection has read is swapped while the collection waits on
// a held file read later (lib\inner before res\sub\deeper). The links lead
// to C:\Outside, which holds an "inner" too.
class SwapDuringCollection : public LinkedTree {
protected:
    void SetUp() override {
        LinkedTree::SetUp();
        fs.add_folder(u"C:\\App\\lib\\inner");
        fs.add_file(u"C:\\App\\lib\\inner\\s.txt", "old");
        fs.add_folder(u"C:\\App\\res\\sub\\deeper");
        fs.add_file(u"C:\\App\\res\\sub\\deeper\\held.txt", "old");
        fs.add_folder(u"C:\\Moved");
    }
    // The swap happens during the first attempt on the held file; the second succeeds.
    void swap_while_waiting(void (*swap)(FakeFileSystem&)) {
        fs.held[u"C:\\App\\res\\sub\\deeper\\held.txt"] = [this, swap, swapped = false]() mutable {
            if (swapped) return false;
            swapped = true;
            EXPECT_TRUE(has_call(fs.calls, "open C:\\App\\lib\\inner\\s.txt")) << "lib\\inner was read before";
            swap(fs);
            return true;
        };
    }
};

struct SwapCase {
    std::string name;
    void (*swap)(FakeFileSystem&);
    std::optional<std::string> error;  // none: the update completes
};
std::ostream& operator<<(std::ostream& out, const SwapCase& c) { return out << c.name; }

class SwapCases : public SwapDuringCollection, public ::testing::WithParamInterface<SwapCase> {};

// The removal never lists or deletes through the link. A junction, in the
// folder's place or above it, goes as the link and the update completes; a
// Unix link (Wine) or another folder in its place stops the removal with an
// error that names it. The target is whole every time.
TEST_P(SwapCases, TheRemovalNeverReachesTheLinksTarget) {
    const SwapCase& c = GetParam();
    swap_while_waiting(c.swap);
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    expect_outside_untouched();
    EXPECT_EQ(fs.open_handles(), 0u);
    if (!c.error) {
        ASSERT_TRUE(moved) << moved.error().text();
        EXPECT_EQ(fs.content(u"C:\\App\\Quorvane.exe"), "new exe");
        EXPECT_FALSE(fs.exists(u"C:\\App\\lib"));
        return;
    }
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), *c.error);
    // The old files are gone, the new version is whole in "_".
    EXPECT_FALSE(fs.exists(u"C:\\App\\Quorvane.exe"));
    EXPECT_EQ(fs.content(u"C:\\App\\_\\Quorvane.exe"), "new exe");
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.prompts[0], format_retry_prompt("Deleting a directory: C:\\App\\lib", moved.error()));
}

INSTANTIATE_TEST_SUITE_P(
    LinksAndFolders, SwapCases,
    ::testing::Values(
        SwapCase{"InnerForAJunction",
                 [](FakeFileSystem& fs) {
                     move_away(fs, u"C:\\App\\lib\\inner");
                     fs.add_junction(u"C:\\App\\lib\\inner", u"C:\\Outside");
                 },
                 std::nullopt},
        SwapCase{"LibForAJunction",
                 [](FakeFileSystem& fs) {
                     move_away(fs, u"C:\\App\\lib");
                     fs.add_junction(u"C:\\App\\lib", u"C:\\Outside");
                 },
                 std::nullopt},
        SwapCase{"InnerForAUnixLink",
                 [](FakeFileSystem& fs) {
                     move_away(fs, u"C:\\App\\lib\\inner");
                     fs.add_unix_link(u"C:\\App\\lib\\inner", u"C:\\Outside");
                 },
                 "A link cannot be removed without touching its target: C:\\App\\lib\\inner"},
        SwapCase{"LibForAUnixLink",
                 [](FakeFileSystem& fs) {
                     move_away(fs, u"C:\\App\\lib");
                     fs.add_unix_link(u"C:\\App\\lib", u"C:\\Outside");
                 },
                 "A link cannot be removed without touching its target: C:\\App\\lib"},
        SwapCase{"InnerForAnotherFolder",
                 [](FakeFileSystem& fs) {
                     move_away(fs, u"C:\\App\\lib\\inner");
                     fs.add_folder(u"C:\\App\\lib\\inner");
                     fs.add_file(u"C:\\App\\lib\\inner\\planted.txt", "planted");
                 },
                 "A folder of the old installation was replaced while the update ran, and is not removed: "
                 "C:\\App\\lib\\inner"}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return info.param.name; });

// Setup's repair runs the update again on what the stopped one left: the
// collection finds the Unix link inside lib and asks about it; once the user
// removed it the update completes, the target whole. (A junction would be
// collected as a link and removed as one without asking.)
TEST_F(SwapDuringCollection, RunningTheUpdateAgainCompletesItOnceTheLinkIsGone) {
    swap_while_waiting([](FakeFileSystem& f) {
        move_away(f, u"C:\\App\\lib\\inner");
        f.add_unix_link(u"C:\\App\\lib\\inner", u"C:\\Outside");
    });
    ASSERT_FALSE(move_update(env(), u"C:\\App\\unins000.dat"));
    retry.prompts.clear();
    retry.answers = {MessageBoxAnswer::Retry};
    retry.before_answer = [&] { fs.remove_unix_link(u"C:\\App\\lib\\inner"); };
    auto repaired = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_TRUE(repaired) << repaired.error().text();
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.prompts[0],
              format_retry_prompt("checking for links", Error::other(link_error(u"C:\\App\\lib\\inner"))));
    EXPECT_EQ(fs.tree(u"C:\\App"),
              (std::vector<std::u16string>{u"Quorvane.exe", u"flink", u"resources\\",
                                           u"resources\\app.asar", u"tools\\", u"tools\\keep.txt", u"unins000.dat",
                                           u"unins000.exe"}));
    expect_outside_untouched();
}

// On Windows no link passes for a file: the handle of each old file tells
// what it holds (opened without following a link), and Wine's name check is
// not made. A file swapped for a link after the listing is never marked: at
// the top it stays, in a folder it goes as a link with the folder.
TEST_F(UpdateTree, OnWindowsTheHandleTellsAFileSwappedForALink) {
    fs.links_pass_as_files = false;
    fs.swapped_for_links = {u"C:\\App\\a.dll", u"C:\\App\\res\\x.txt"};
    ASSERT_TRUE(move_update(env(), u"C:\\App\\unins000.dat"));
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
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    EXPECT_EQ(fs.handle_name_queries, old->file_handles.size());
    EXPECT_GT(old->file_handles.size(), 0u);
}

} // namespace
