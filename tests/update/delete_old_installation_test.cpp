// Deleting the collected old installation on an in-memory tree: the order
// of marks, closes and folder removals, what a failure leaves, and the
// removal of the collected folders (read-only ones, entries that appeared
// since, folders swapped for links, no second listing).
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "base/win_path.h"
#include "linked_tree.h"
#include "update/collect_old_installation.h"
#include "update/delete_old_installation.h"
#include "update/update_sequence.h"
#include "update_tree.h"

namespace {

TEST_F(UpdateTree, DeleteMarksAllThenClosesAllThenRemovesTopLevelFolders) {
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.calls.clear();
    ASSERT_TRUE(delete_old_installation(context(), std::move(*old)));

    // Every mark comes before the first close; folders go only after the files.
    auto first_close = std::find_if(fs.calls.begin(), fs.calls.end(), [](auto& c) { return c.starts_with("close"); });
    EXPECT_TRUE(std::none_of(first_close, fs.calls.end(), [](auto& c) { return c.starts_with("mark"); }));
    EXPECT_EQ(only(fs.calls, "mark"), only(fs.calls, "close"));
    EXPECT_EQ(only(fs.calls, "close").size(), 8u);
    // The link inside a removed folder goes as a link; nothing lists through it.
    EXPECT_FALSE(has_call(fs.calls, "list C:\\App\\res\\dlink"));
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

// A running program's image opens for deletion but refuses the mark. No file
// is marked while the prompt is up, the log names the file before it, and
// after Cancel every old file is still there.
TEST_F(UpdateTree, FileThatRefusesTheMarkLeavesTheOldInstallationWhole) {
    auto before = fs.tree(u"C:\\App");
    fs.refusing_mark = {u"C:\\App\\res\\x.txt"};
    std::vector<std::u16string> marked_at_prompt{u"(not asked)"};
    retry.before_answer = [&] {
        log.log().info("(prompt)");
        marked_at_prompt = fs.marked();
    };
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.calls.clear();
    auto deleted = delete_old_installation(context(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text(), "Failed to mark file for deletion: refused\r\n");
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.prompts[0], format_retry_prompt("marking a file for deletion", deleted.error()));
    EXPECT_EQ(retry.pauses.size(), 10u);
    EXPECT_TRUE(marked_at_prompt.empty()) << utf16_to_utf8_lossy(marked_at_prompt.front());

    EXPECT_EQ(fs.tree(u"C:\\App"), before) << "every old file is still there";
    EXPECT_EQ(fs.open_handles(), 0u);
    auto first_close = std::find_if(fs.calls.begin(), fs.calls.end(), [](auto& c) { return c.starts_with("close"); });
    EXPECT_TRUE(std::none_of(first_close, fs.calls.end(), [](auto& c) { return c.starts_with("unmark"); }));
    // Eleven attempts on x.txt; the four files before it are marked once, then
    // again by each of attempts 2 to 11.
    EXPECT_EQ(std::count(fs.calls.begin(), fs.calls.end(), "mark C:\\App\\res\\x.txt"), 11);
    EXPECT_EQ(std::count(fs.calls.begin(), fs.calls.end(), "mark C:\\App\\a.dll"), 11);
    EXPECT_EQ(std::count(fs.calls.begin(), fs.calls.end(), "mark C:\\App\\res\\unins000.dat"), 0);

    Lines lines = log.lines();
    auto prompt = std::find(lines.begin(), lines.end(), "INFO (prompt)");
    ASSERT_NE(prompt, lines.end());
    ASSERT_NE(prompt, lines.begin());
    EXPECT_EQ(*(prompt - 1), "WARN Could not mark for deletion: C:\\App\\res\\x.txt");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO All file handles marked for deletion"), 0);
}

// Three files, the second refusing the mark until the user answers Retry:
// every pause and the prompt find the first file unmarked, and each attempt
// marks it again before it tries the second.
TEST(MarkingStep, MarksAreClearedBeforeEveryWaitAndSetAgainByTheNextAttempt) {
    FakeFileSystem f;
    f.add_folder(u"C:\\S");
    f.add_file(u"C:\\S\\a");
    f.add_file(u"C:\\S\\b");
    f.add_file(u"C:\\S\\c");
    f.refusing_mark = {u"C:\\S\\b"};
    RetryHooks hooks{
        .pause = [&](std::uint32_t ms) { f.calls.push_back("pause " + std::to_string(ms)); },
        .prompt =
            [&](const std::string&) {
                f.calls.push_back("prompt");
                f.refusing_mark.clear();
                return MessageBoxAnswer::Retry;
            },
    };
    CapturedLog l;
    UpdateContext e{l.log(), hooks, f};
    auto old = collect_old_installation(e, u"C:\\S");
    ASSERT_TRUE(old);
    f.calls.clear();
    ASSERT_TRUE(delete_old_installation(e, std::move(*old)));

    Lines expected{"mark C:\\S\\a"};
    for (std::uint32_t n = 1; n <= 11; ++n) {
        if (n > 1) expected.push_back("mark C:\\S\\a");
        expected.push_back("mark C:\\S\\b");
        expected.push_back("unmark C:\\S\\a");
        expected.push_back(n < 11 ? "pause " + std::to_string(50 * n * n) : "prompt");
    }
    for (const char* call : {"mark C:\\S\\a", "mark C:\\S\\b", "mark C:\\S\\c", "close C:\\S\\a",
                             "close C:\\S\\b", "close C:\\S\\c"})
        expected.push_back(call);
    EXPECT_EQ(f.calls, expected);
    EXPECT_TRUE(f.tree(u"C:\\S").empty());
}

// Passes every call on, and throws std::bad_alloc out of the given mark after
// the system has set it: the unwinding closes the handles.
class ThrowingMark final : public UpdateFileSystem {
public:
    ThrowingMark(UpdateFileSystem& fs, int throwing_mark) : fs_(fs), throwing_(throwing_mark) {}
    Result<std::unique_ptr<FolderListing>> list_folder(const std::u16string& p) override { return fs_.list_folder(p); }
    Result<std::uint32_t> attributes(const std::u16string& p) override { return fs_.attributes(p); }
    Result<FolderEntry> entry_of(const std::u16string& p) override { return fs_.entry_of(p); }
    Result<void> set_attributes(const std::u16string& p, std::uint32_t a) override { return fs_.set_attributes(p, a); }
    Result<std::u16string> resolved_name(const std::u16string& p) override { return fs_.resolved_name(p); }
    Result<std::u16string> resolved_name(RawFileHandle h) override { return fs_.resolved_name(h); }
    Result<OpenedFacts> open_folder_for_removal(const std::u16string& p) override {
        return fs_.open_folder_for_removal(p);
    }
    Result<std::unique_ptr<HeldEntry>> open_as_itself(const std::u16string& p) override {
        return fs_.open_as_itself(p);
    }
    Result<RawFileHandle> create_file_handle(const std::u16string& p) override { return fs_.create_file_handle(p); }
    Result<void> mark_file_for_deletion(RawFileHandle h) override {
        auto r = fs_.mark_file_for_deletion(h);
        if (++marks_ == throwing_) throw std::bad_alloc();
        return r;
    }
    Result<void> unmark_file_for_deletion(RawFileHandle h) override { return fs_.unmark_file_for_deletion(h); }
    Result<void> close_file_handle(RawFileHandle h) override { return fs_.close_file_handle(h); }
    Result<void> move_replacing(const std::u16string& from, const std::u16string& to) override {
        return fs_.move_replacing(from, to);
    }
    Result<void> create_folder(const std::u16string& p) override { return fs_.create_folder(p); }
    bool links_can_pass_as_files() const override { return fs_.links_can_pass_as_files(); }
    Result<std::uint32_t> reparse_tag(RawFileHandle h) override { return fs_.reparse_tag(h); }

private:
    UpdateFileSystem& fs_;
    int throwing_, marks_ = 0;
};

TEST_F(UpdateTree, ExceptionOnTheSecondMarkLeavesEveryFile) {
    auto before = fs.tree(u"C:\\App");
    ThrowingMark throwing(fs, 2);
    UpdateContext e{log.log(), hooks, throwing};
    auto old = collect_old_installation(e, u"C:\\App");
    ASSERT_TRUE(old);
    fs.calls.clear();
    EXPECT_THROW((void)delete_old_installation(e, std::move(*old)), std::bad_alloc);
    EXPECT_EQ(fs.tree(u"C:\\App"), before) << "Quorvane.exe and a.dll, both marked, are still there";
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(only(fs.calls, "unmark"), (Lines{"C:\\App\\Quorvane.exe", "C:\\App\\a.dll"}));
    auto first_close = std::find_if(fs.calls.begin(), fs.calls.end(), [](auto& c) { return c.starts_with("close"); });
    EXPECT_TRUE(std::none_of(first_close, fs.calls.end(), [](auto& c) { return c.starts_with("unmark"); }));
}

TEST_F(UpdateTree, MarkThatCannotBeTakenBackIsLoggedAndTheOthersAreStillCleared) {
    fs.refusing_mark = {u"C:\\App\\res\\x.txt"};
    fs.refusing_unmark = {u"C:\\App\\a.dll"};
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    ASSERT_FALSE(delete_old_installation(context(), std::move(*old)));
    // Only the file whose mark stayed is gone.
    EXPECT_FALSE(fs.exists(u"C:\\App\\a.dll"));
    EXPECT_TRUE(fs.exists(u"C:\\App\\Quorvane.exe"));
    EXPECT_TRUE(fs.exists(u"C:\\App\\Unins001.dat"));
    EXPECT_TRUE(fs.exists(u"C:\\App\\mytools\\m.txt"));
    Lines lines = log.lines();
    // Tried before each of the ten pauses and the prompt. The error's text
    // ends in the system's line break (the log splits there).
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "WARN Could not clear the deletion mark of C:\\App\\a.dll: Failed to clear the deletion "
                         "mark: refused\r"),
              11);
}

TEST_F(UpdateTree, FailedCloseLeavesNoOtherHandleOpen) {
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.failing_close = ACCESS_DENIED;
    auto deleted = delete_old_installation(context(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), ACCESS_DENIED);
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.pauses.size(), 10u);
    // The first handle was tried 11 times; each of the other seven once on the
    // way out, after every one of them lost its mark.
    EXPECT_EQ(only(fs.calls, "close").size(), 11u + 7u);
    Lines unmarked = only(fs.calls, "unmark");
    EXPECT_EQ(unmarked.size(), 7u);
    EXPECT_EQ(std::find(unmarked.begin(), unmarked.end(), "C:\\App\\Quorvane.exe"), unmarked.end());
    auto last_unmark =
        std::find_if(fs.calls.rbegin(), fs.calls.rend(), [](auto& c) { return c.starts_with("unmark"); });
    auto last_close_before = std::find_if(last_unmark, fs.calls.rend(), [](auto& c) { return c.starts_with("close"); });
    EXPECT_EQ(*last_close_before, "close C:\\App\\Quorvane.exe") << "no other handle was closed before the unmarks";
    Lines lines = log.lines();
    EXPECT_EQ(lines.back(), "WARN Could not close the file handle of C:\\App\\Quorvane.exe");
}

TEST_F(UpdateTree, VanishedTopLevelFolderIsPassedOverSilently) {
    FakeFileSystem v;
    v.add_folder(u"C:\\V");
    v.add_folder(u"C:\\V\\gone");
    v.add_folder(u"C:\\V\\stay");
    UpdateContext e{log.log(), hooks, v};
    auto old = collect_old_installation(e, u"C:\\V");
    ASSERT_TRUE(old);
    ASSERT_TRUE(v.remove_directory(u"C:\\V\\gone"));
    ASSERT_TRUE(delete_old_installation(e, std::move(*old)));
    Lines lines = log.lines();
    Lines tail(lines.end() - 2, lines.end());
    EXPECT_EQ(tail, (Lines{"INFO All files deleted", "INFO Delete directory recursively: C:\\V\\stay (attempt 1)"}));
    EXPECT_TRUE(v.tree(u"C:\\V").empty());
}

TEST_F(UpdateTree, FolderThatWillNotGoIsRetriedElevenTimes) {
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.failing_removals.insert_or_assign(u"C:\\App\\mytools", ACCESS_DENIED);
    auto deleted = delete_old_installation(context(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text(), "Access is denied. (os error 5)");
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_TRUE(retry.prompts[0].starts_with("There was an error while Deleting a directory: C:\\App\\mytools:\n\n"));
    Lines lines = log.lines();
    EXPECT_EQ(lines.back(), "INFO Delete directory recursively: C:\\App\\mytools (attempt 11)");
}

class LinkCases : public LinkedTree, public ::testing::WithParamInterface<LinkCase> {};

// A Unix link that appears after the collection is not removed through its
// target either: the removal stops at it.
TEST_P(LinkCases, ThatAppearedSinceTheCollectionStopsTheRemovalUntouched) {
    const LinkCase& c = GetParam();
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.add_unix_link(c.link, c.target);
    auto deleted = delete_old_installation(context(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text(),
              "A link cannot be removed without touching its target: " + utf16_to_utf8_lossy(c.link));
    EXPECT_TRUE(fs.exists(c.link));
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(FolderAndFile, LinkCases, ::testing::ValuesIn(LINKS_INSIDE_FOLDERS));

// The collection listed every folder; removing them lists again only a folder
// that still holds something: here the link the system knows as one, which
// goes as a link.
TEST_F(UpdateTree, FoldersAreRemovedDeepestFirstWithoutASecondListing) {
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.calls.clear();
    ASSERT_TRUE(delete_old_installation(context(), std::move(*old)));
    EXPECT_EQ(only(fs.calls, "list"), (Lines{"C:\\App\\res"}));
    EXPECT_EQ(only(fs.calls, "rmdir"), (Lines{"C:\\App\\mytools", "C:\\App\\res\\sub", "C:\\App\\res",
                                              "C:\\App\\res\\dlink", "C:\\App\\res", "C:\\App\\lib"}));
    EXPECT_FALSE(fs.exists(u"C:\\App\\res"));
}

TEST_F(LinkedTree, EntriesThatAppearedSinceTheCollectionGoWithTheirFolder) {
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.add_file(u"C:\\App\\res\\sub\\late.txt");
    fs.add_folder(u"C:\\App\\lib\\new");
    fs.add_file(u"C:\\App\\lib\\new\\late.txt");
    ASSERT_TRUE(delete_old_installation(context(), std::move(*old)));
    EXPECT_FALSE(fs.exists(u"C:\\App\\res"));
    EXPECT_FALSE(fs.exists(u"C:\\App\\lib"));
}

// The system refuses to remove a read-only folder; the attribute goes just
// before the removal, and comes back when the folder stays.
TEST_F(UpdateTree, ReadOnlyFoldersAreRemovedAndOneThatStaysKeepsTheAttribute) {
    ASSERT_TRUE(fs.set_attributes(u"C:\\App\\res\\sub", ATTRIBUTE_DIRECTORY | ATTRIBUTE_READONLY));
    ASSERT_TRUE(fs.set_attributes(u"C:\\App\\lib", ATTRIBUTE_DIRECTORY | ATTRIBUTE_READONLY));
    auto old = collect_old_installation(context(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.calls.clear();
    fs.failing_removals.insert_or_assign(u"C:\\App\\lib", ACCESS_DENIED);
    ASSERT_FALSE(delete_old_installation(context(), std::move(*old)));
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
    auto moved = move_update(context(), u"C:\\App\\unins000.dat");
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
    ASSERT_FALSE(move_update(context(), u"C:\\App\\unins000.dat"));
    retry.prompts.clear();
    retry.answers = {MessageBoxAnswer::Retry};
    retry.before_answer = [&] { fs.remove_unix_link(u"C:\\App\\lib\\inner"); };
    auto repaired = move_update(context(), u"C:\\App\\unins000.dat");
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

} // namespace
