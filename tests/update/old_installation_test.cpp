// Removing the old installation on an in-memory tree: what is kept, the order
// of opens, marks, closes and folder removals, and what a failure leaves.
#include <gtest/gtest.h>

#include "update/old_installation.h"
#include "update/update_sequence.h"
#include "update_tree.h"

namespace {

// Pins the order of the walk. The top folder is read first, then its three folders, and res\sub
// only after lib, so a whole level is finished before the next begins. Each file is opened as its
// folder is read, which gives the handle order that the marking and closing tests below rely on:
// Quorvane.exe, a.dll, Unins001.dat, m.txt, x.txt and so on.
TEST_F(UpdateTree, CollectOpensEveryOldFileLevelByLevelAndDeletesNothing) {
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old) << old.error().text();
    // The paths stand in the order in which the top folder lists them, and the removal later takes
    // them in this same order. res\sub is not among them because it goes with res.
    EXPECT_EQ(old->top_level_dirs, (std::vector<std::u16string>{u"C:\\App\\mytools", u"C:\\App\\res", u"C:\\App\\lib"}));
    EXPECT_EQ(old->file_handles.size(), 8u);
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
    // Collecting only opens handles. A later failure can therefore still give up without loss,
    // since nothing carries a deletion mark yet.
    EXPECT_TRUE(only(fs.calls, "mark").empty());
    EXPECT_TRUE(fs.exists(u"C:\\App\\a.dll"));
}


// Two rules are at work: "_" and "tools" must match whole and in this letter case, while "unins"
// is a prefix, so both "unins" alone and "uninstall helper.txt" are kept. "tools2" and "__" fail
// the whole match, "xunins" fails the prefix, and the empty name is not kept.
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


// Only these are the uninstaller's own: a copy from the update would break it.
TEST(UninstallerFileNames, AreUninsThreeDigitsAndDatExeOrMsgInAnyCase) {
    struct Case {
        std::u16string name;
        bool uninstaller;
    };
    // The whole name has to match: two or four digits, a letter among the digits, something in
    // front, or a trailing ".tmp" or space all make it an ordinary file. This test is narrower
    // than the one for kept names in one way and wider in another: "uninstall-guide.txt" is kept
    // but not the uninstaller's, while "UNINS001.EXE" is the uninstaller's but not kept.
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


// Uses its own small file system instead of the fixture's tree, so that there is nothing to open.
// Empty lists of handles and folders count as success, and the two closing messages are still
// logged.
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
    EXPECT_EQ(log.lines(), (Lines{"INFO Reading directory: C:\\B", "INFO Collected all directories and file handles",
                                  "INFO All file handles marked for deletion", "INFO All files deleted"}));
    EXPECT_EQ(bare.tree(u"C:\\B"), (std::vector<std::u16string>{u"_\\", u"unins000.dat", u"unins000.exe"}));
}


TEST_F(UpdateTree, DeleteMarksAllThenClosesAllThenRemovesTopLevelFolders) {
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    // Drops the calls recorded while collecting, so that the checks below see the removal alone.
    fs.calls.clear();
    ASSERT_TRUE(delete_old_installation(env(), std::move(*old)));

    // Every mark comes before the first close; folders go only after the files.
    auto first_close = std::find_if(fs.calls.begin(), fs.calls.end(), [](auto& c) { return c.starts_with("close"); });
    // If no close was recorded, the range would be empty and this would pass by itself; the count
    // of eight below rules that out. A file goes when its marked handle is closed, so a mark after
    // the first close would mean that files were vanishing while another could still refuse.
    EXPECT_TRUE(std::none_of(first_close, fs.calls.end(), [](auto& c) { return c.starts_with("mark"); }));
    // Compares the paths as sequences: each file is marked exactly once here and closed in the
    // same order.
    EXPECT_EQ(only(fs.calls, "mark"), only(fs.calls, "close"));
    EXPECT_EQ(only(fs.calls, "close").size(), 8u);
    // The link inside a removed folder goes as a link; nothing lists through it.
    EXPECT_FALSE(has_call(fs.calls, "list C:\\App\\res\\dlink"));
    // Removing the entry itself is what keeps the link's target out of the deletion.
    EXPECT_TRUE(has_call(fs.calls, "rmdir C:\\App\\res\\dlink"));
    EXPECT_EQ(fs.open_handles(), 0u);

    // What remains is the kept names and the link flink. Unins001.dat is gone, in line with the
    // case-sensitive prefix.
    EXPECT_EQ(fs.tree(u"C:\\App"), (std::vector<std::u16string>{
                                       u"_\\", u"_\\Quorvane.exe", u"_\\resources\\", u"_\\resources\\app.asar",
                                       u"flink", u"tools\\", u"tools\\keep.txt", u"unins000.dat", u"unins000.exe"}));
    Lines lines = log.lines();
    // If the message is missing, the search returns the end, the tail is empty and the comparison
    // fails, so no separate check is needed.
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
    // The callback decides at each attempt whether the file is still held. Returning true every
    // time makes all sixteen attempts fail.
    fs.held[u"C:\\App\\res\\x.txt"] = [] { return true; };
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_FALSE(old);
    EXPECT_EQ(old.error().text(), "Failed to create file handle: in use\r\n");
    // 16 attempts, the prompt after the sixteenth; 62 s of pauses before it.
    EXPECT_EQ(retry.pauses.size(), 15u);
    // The pause after attempt n is 50 * n * n milliseconds, so the fifteenth is 50 * 225 = 11250.
    // The sum of the squares from 1 to 15 is 1240, which gives the 62000 ms in total.
    EXPECT_EQ(retry.pauses.back(), 11250u);
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.prompts[0],
              "There was an error while Opening file handle: C:\\App\\res\\x.txt:\n\nFailed to create file handle: "
              "in use\r\n\n\nPlease verify there are no Quorvane processes still executing.");
    // Every handle opened before is closed again, and nothing was marked.
    EXPECT_EQ(fs.open_handles(), 0u);
    // x.txt is the fifth file in the walk, so four handles were already open when it failed. They
    // can be closed without deleting anything because they carry no mark.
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
    // Goes through the whole update, given the path of the uninstall log, so that the checks also
    // cover the step after the removal: no new file may move into place when the collection fails.
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(),
              "Too many open files: the system refused to open C:\\App\\Unins001.dat while 2 files of the old "
              "installation were open, which the update holds until all are deleted. Raise the limit of open files "
              "(under Wine: ulimit -n before the wineserver starts).");
    // Waiting cannot help here because the update itself holds the files that use up the limit,
    // and it releases none of them until every old file is open.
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
    // The callback reads the local flag by reference, so changing the flag while the prompt is up
    // releases the file for the next attempt.
    fs.held[u"C:\\App\\a.dll"] = [&] { return holding; };
    retry.answers = {MessageBoxAnswer::Retry};
    // Runs before the prompt returns its answer, as if the user had closed the program and then
    // pressed Retry.
    retry.before_answer = [&] { holding = false; };
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.pauses.size(), 15u) << "no pause between the Retry answer and the next attempt";
    Lines lines = log.lines();
    auto retried = std::find(lines.begin(), lines.end(), "INFO Get file handle: C:\\App\\a.dll (attempt 16)");
    // Must stop the test on failure, because the next line reads the entry after this one. That
    // entry shows the count starting again at 1 with nothing logged in between.
    ASSERT_NE(retried, lines.end());
    EXPECT_EQ(*(retried + 1), "INFO Get file handle: C:\\App\\a.dll (attempt 1)");
}


// A running program's image opens for deletion but refuses the mark. No file
// is marked while the prompt is up, the log names the file before it, and
// after Cancel every old file is still there.
TEST_F(UpdateTree, FileThatRefusesTheMarkLeavesTheOldInstallationWhole) {
    // Taken before the collection, so the comparison at the end covers the whole run.
    auto before = fs.tree(u"C:\\App");
    fs.refusing_mark = {u"C:\\App\\res\\x.txt"};
    // The placeholder tells "no marks at the prompt" from "the prompt never came". Only the
    // callback replaces it, so without a prompt the list stays non-empty and the check below
    // fails.
    std::vector<std::u16string> marked_at_prompt{u"(not asked)"};
    retry.before_answer = [&] {
        // Puts the moment of the prompt into the same log as the updater's own lines, so that the
        // position of the warning can be checked against it.
        log.log().info("(prompt)");
        marked_at_prompt = fs.marked();
    };
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    fs.calls.clear();
    auto deleted = delete_old_installation(env(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text(), "Failed to mark file for deletion: refused\r\n");
    ASSERT_EQ(retry.prompts.size(), 1u);
    // The error shown to the user and the one returned after giving up are the same.
    EXPECT_EQ(retry.prompts[0], format_retry_prompt("marking a file for deletion", deleted.error()));
    // Marking pauses ten times and asks after the eleventh attempt, a shorter run than the fifteen
    // pauses for opening a file.
    EXPECT_EQ(retry.pauses.size(), 10u);
    // The message after << is built only when the check fails, which means the list has an entry,
    // so front() is valid there.
    EXPECT_TRUE(marked_at_prompt.empty()) << utf16_to_utf8_lossy(marked_at_prompt.front());

    EXPECT_EQ(fs.tree(u"C:\\App"), before) << "every old file is still there";
    EXPECT_EQ(fs.open_handles(), 0u);
    auto first_close = std::find_if(fs.calls.begin(), fs.calls.end(), [](auto& c) { return c.starts_with("close"); });
    // Clearing has to come before closing: a handle closed while its mark is set takes the file
    // with it. "unmark" must be fully done before the first "close".
    EXPECT_TRUE(std::none_of(first_close, fs.calls.end(), [](auto& c) { return c.starts_with("unmark"); }));
    // Eleven attempts on x.txt; the four files before it are marked once, then
    // again by each of attempts 2 to 11.
    EXPECT_EQ(std::count(fs.calls.begin(), fs.calls.end(), "mark C:\\App\\res\\x.txt"), 11);
    EXPECT_EQ(std::count(fs.calls.begin(), fs.calls.end(), "mark C:\\App\\a.dll"), 11);
    // This file comes directly after x.txt in the walk. It is never tried, because an attempt
    // stops at the first refusal.
    EXPECT_EQ(std::count(fs.calls.begin(), fs.calls.end(), "mark C:\\App\\res\\unins000.dat"), 0);

    Lines lines = log.lines();
    auto prompt = std::find(lines.begin(), lines.end(), "INFO (prompt)");
    ASSERT_NE(prompt, lines.end());
    // Both checks guard the step back by one entry on the next lines: the marker must exist and
    // must not be the first line of the log.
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
    // The hooks write into the file system's own list of calls. Marks, pauses and the prompt thus
    // form one sequence, and one comparison can prove their order.
    RetryHooks hooks{
        .pause = [&](std::uint32_t ms) { f.calls.push_back("pause " + std::to_string(ms)); },
        .prompt =
            [&](const std::string&) {
                f.calls.push_back("prompt");
                // From here on b accepts the mark, so the attempt after the Retry answer gets
                // through to c.
                f.refusing_mark.clear();
                return MessageBoxAnswer::Retry;
            },
    };
    CapturedLog l;
    UpdateEnv e{l.log(), hooks, f};
    auto old = collect_old_installation(e, u"C:\\S");
    ASSERT_TRUE(old);
    f.calls.clear();
    ASSERT_TRUE(delete_old_installation(e, std::move(*old)));

    // The first mark of a stands outside the loop because b has not yet refused. From the second
    // round on, a has to be marked again before b is tried.
    Lines expected{"mark C:\\S\\a"};
    for (std::uint32_t n = 1; n <= 11; ++n) {
        if (n > 1) expected.push_back("mark C:\\S\\a");
        expected.push_back("mark C:\\S\\b");
        expected.push_back("unmark C:\\S\\a");
        // Rounds 1 to 10 end in pauses of 50, 200, 450 and so on up to 5000 ms; round 11 ends in
        // the prompt. With four calls in each round and six after the prompt, the full sequence
        // has 50 calls.
        expected.push_back(n < 11 ? "pause " + std::to_string(50 * n * n) : "prompt");
    }
    for (const char* call : {"mark C:\\S\\a", "mark C:\\S\\b", "mark C:\\S\\c", "close C:\\S\\a",
                             "close C:\\S\\b", "close C:\\S\\c"})
        expected.push_back(call);
    EXPECT_EQ(f.calls, expected);
    // The folder was read as the top folder itself, so only its contents are removed. The listing
    // is empty because all three files went when their handles closed.
    EXPECT_TRUE(f.tree(u"C:\\S").empty());
}


// Passes every call on, and throws std::bad_alloc out of the given mark after
// the system has set it: the unwinding closes the handles.
class ThrowingMark final : public UpdateFileSystem {
public:
    // throwing_mark counts from 1. The file system is held by reference and must outlive this
    // object.
    ThrowingMark(UpdateFileSystem& fs, int throwing_mark) : fs_(fs), throwing_(throwing_mark) {}
    Result<std::unique_ptr<FolderListing>> list_folder(const std::u16string& p) override { return fs_.list_folder(p); }
    Result<std::uint32_t> attributes(const std::u16string& p) override { return fs_.attributes(p); }
    Result<FolderEntry> entry_of(const std::u16string& p) override { return fs_.entry_of(p); }
    Result<void> set_attributes(const std::u16string& p, std::uint32_t a) override { return fs_.set_attributes(p, a); }
    Result<std::u16string> resolved_name(const std::u16string& p) override { return fs_.resolved_name(p); }
    Result<std::u16string> resolved_name(FileHandle h) override { return fs_.resolved_name(h); }
    Result<OpenedFacts> open_folder_for_removal(const std::u16string& p) override {
        return fs_.open_folder_for_removal(p);
    }
    Result<std::unique_ptr<HeldEntry>> open_as_itself(const std::u16string& p) override {
        return fs_.open_as_itself(p);
    }
    Result<FileHandle> create_file_handle(const std::u16string& p) override { return fs_.create_file_handle(p); }
    Result<void> mark_file_for_deletion(FileHandle h) override {
        // The mark is set before the exception leaves, so the caller gets no result for a file
        // that is in fact marked. Throwing first would leave out exactly the case under test.
        auto r = fs_.mark_file_for_deletion(h);
        // The count goes up on every call and matches once. With 2, the first mark returns
        // normally, the second throws, and later ones would pass through again.
        if (++marks_ == throwing_) throw std::bad_alloc();
        return r;
    }
    // Passed on unchanged, as is closing, so the clean-up during unwinding acts on the real state
    // of the file system behind.
    Result<void> unmark_file_for_deletion(FileHandle h) override { return fs_.unmark_file_for_deletion(h); }
    Result<void> close_file_handle(FileHandle h) override { return fs_.close_file_handle(h); }
    Result<void> move_replacing(const std::u16string& from, const std::u16string& to) override {
        return fs_.move_replacing(from, to);
    }
    Result<void> create_folder(const std::u16string& p) override { return fs_.create_folder(p); }
    bool links_can_pass_as_files() const override { return fs_.links_can_pass_as_files(); }
    Result<std::uint32_t> reparse_tag(FileHandle h) override { return fs_.reparse_tag(h); }

private:
    UpdateFileSystem& fs_;
    int throwing_, marks_ = 0;
};

TEST_F(UpdateTree, ExceptionOnTheSecondMarkLeavesEveryFile) {
    auto before = fs.tree(u"C:\\App");
    // By the order of the walk, the second mark falls on a.dll.
    ThrowingMark throwing(fs, 2);
    UpdateEnv e{log.log(), hooks, throwing};
    auto old = collect_old_installation(e, u"C:\\App");
    ASSERT_TRUE(old);
    fs.calls.clear();
    EXPECT_THROW((void)delete_old_installation(e, std::move(*old)), std::bad_alloc);
    EXPECT_EQ(fs.tree(u"C:\\App"), before) << "Quorvane.exe and a.dll, both marked, are still there";
    EXPECT_EQ(fs.open_handles(), 0u);
    // a.dll is cleared although its mark call never returned. The removal must therefore count a
    // file as possibly marked before the call, not after it succeeds.
    EXPECT_EQ(only(fs.calls, "unmark"), (Lines{"C:\\App\\Quorvane.exe", "C:\\App\\a.dll"}));
    auto first_close = std::find_if(fs.calls.begin(), fs.calls.end(), [](auto& c) { return c.starts_with("close"); });
    EXPECT_TRUE(std::none_of(first_close, fs.calls.end(), [](auto& c) { return c.starts_with("unmark"); }));
}


TEST_F(UpdateTree, MarkThatCannotBeTakenBackIsLoggedAndTheOthersAreStillCleared) {
    fs.refusing_mark = {u"C:\\App\\res\\x.txt"};
    // The refusal of x.txt makes the marking step fail and so forces the clearing; a.dll then
    // refuses that. Quorvane.exe was marked before a.dll, Unins001.dat and m.txt after it, so the
    // checks show that the clearing goes on past the failure.
    fs.refusing_unmark = {u"C:\\App\\a.dll"};
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    ASSERT_FALSE(delete_old_installation(env(), std::move(*old)));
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
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    // Set only after collecting, so that every handle is open and the marks succeed. The failure
    // then meets the first close.
    fs.failing_close = ACCESS_DENIED;
    auto deleted = delete_old_installation(env(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), ACCESS_DENIED);
    EXPECT_EQ(retry.prompts.size(), 1u);
    EXPECT_EQ(retry.pauses.size(), 10u);
    // The first handle was tried 11 times; each of the other seven once on the
    // way out, after every one of them lost its mark.
    EXPECT_EQ(only(fs.calls, "close").size(), 11u + 7u);
    // The first handle keeps its mark, since its close was already being tried. The other seven
    // files are cleared before they are let go.
    Lines unmarked = only(fs.calls, "unmark");
    EXPECT_EQ(unmarked.size(), 7u);
    EXPECT_EQ(std::find(unmarked.begin(), unmarked.end(), "C:\\App\\Quorvane.exe"), unmarked.end());
    // Reverse iterators turn the search round: this finds the last unmark, and the next search
    // continues from it towards earlier calls.
    auto last_unmark = std::find_if(fs.calls.rbegin(), fs.calls.rend(), [](auto& c) { return c.starts_with("unmark"); });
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
    UpdateEnv e{log.log(), hooks, v};
    auto old = collect_old_installation(e, u"C:\\V");
    ASSERT_TRUE(old);
    // The folder disappears between collecting and deleting, while its path is still in the list
    // of folders to remove.
    ASSERT_TRUE(v.remove_directory(u"C:\\V\\gone"));
    ASSERT_TRUE(delete_old_installation(e, std::move(*old)));
    Lines lines = log.lines();
    // The last two lines are enough to show the silence: had the missing folder been tried or
    // reported, its line would stand between these two.
    Lines tail(lines.end() - 2, lines.end());
    EXPECT_EQ(tail, (Lines{"INFO All files deleted", "INFO Delete directory recursively: C:\\V\\stay (attempt 1)"}));
    EXPECT_TRUE(v.tree(u"C:\\V").empty());
}


TEST_F(UpdateTree, FolderThatWillNotGoIsRetriedElevenTimes) {
    auto old = collect_old_installation(env(), u"C:\\App");
    ASSERT_TRUE(old);
    // mytools is the first folder to be removed. Its failure ends the removal, so res and lib get
    // no attempt and the log ends with this folder's eleventh.
    fs.failing_removals.insert_or_assign(u"C:\\App\\mytools", ACCESS_DENIED);
    auto deleted = delete_old_installation(env(), std::move(*old));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text(), "Access is denied. (os error 5)");
    ASSERT_EQ(retry.prompts.size(), 1u);
    EXPECT_TRUE(retry.prompts[0].starts_with("There was an error while Deleting a directory: C:\\App\\mytools:\n\n"));
    Lines lines = log.lines();
    EXPECT_EQ(lines.back(), "INFO Delete directory recursively: C:\\App\\mytools (attempt 11)");
}


// What an entry of the update folder would land on is looked up as the
// system finds it (any letter case, short names) and judged by its real name:
// a folder can never replace a kept entry or a link, nor anything a kept
// folder, and nothing replaces the uninstaller's files. Found before anything
// is opened, the old installation stays whole.
TEST_F(UpdateTree, UpdateEntryThatCannotLandOnAKeptEntryFailsBeforeAnythingIsOpened) {
    // arrange adds to the basic tree that the loop below builds for each case; error is the
    // complete text expected.
    struct Case {
        std::string name;
        std::function<void(FakeFileSystem&)> arrange;
        std::string error;
    };
    // The first case spells out the advice about tools in full, and later ones use the constant,
    // so a change to the constant's text shows up here.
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
             // The update's entry bears only the short name. Looking it up finds unins-data, which
             // is kept by its prefix, and the error gives both names.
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
             // The capital U means the removal would not keep this file, yet it counts as the
             // uninstaller's in any letter case and so may not be replaced.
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
             // The link's target lies outside the application folder, so a folder moved through
             // the link would change files that are not the application's.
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
             // The names differ in letter case, and the error shows the update's spelling first
             // and the existing entry's second.
             f.add_link(u"C:\\App\\notes", false);
             f.add_folder(u"C:\\App\\_\\Notes");
         },
         "Update folder entry \"Notes\" cannot replace the kept entry C:\\App\\notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file system for each case keeps the arrangements from affecting one another.
        FakeFileSystem f;
        f.add_folder(u"C:\\App");
        f.add_file(u"C:\\App\\Quorvane.exe", "old exe");
        f.add_file(u"C:\\App\\unins000.dat", "log");
        f.add_file(u"C:\\App\\unins000.exe", "uninstaller");
        f.add_folder(u"C:\\App\\tools");
        f.add_folder(u"C:\\App\\_");
        f.add_file(u"C:\\App\\_\\Quorvane.exe", "new exe");
        c.arrange(f);
        // Takes the whole drive, not only the application folder, so that a change to the target
        // of a link would be seen too.
        auto before = f.tree(u"C:\\");
        CapturedLog l;
        auto moved = move_update({l.log(), hooks, f}, u"C:\\App\\unins000.dat");
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().text(), c.error);
        EXPECT_TRUE(only(f.calls, "open").empty());
        EXPECT_TRUE(only(f.calls, "move").empty());
        EXPECT_EQ(f.tree(u"C:\\"), before);
        // The single line shows how early the failure comes: not even the reading of the old
        // folder has been logged.
        EXPECT_EQ(l.lines(), (Lines{"INFO move_update: C:\\App\\unins000.dat, _"}));
        // The fixture's prompts add up over the loop, so a prompt in an earlier case would show
        // here as well.
        EXPECT_TRUE(retry.prompts.empty());
    }
}


TEST_F(UpdateTree, EntriesOfTheUpdateThatCanLandAreMoved) {
    // A file replaces a kept file that is not the uninstaller's and a link to
    // a file; a kept name that the application folder lacks is free.
    FakeFileSystem f;
    f.add_folder(u"C:\\App");
    f.add_file(u"C:\\App\\unins000.dat", "log");
    // Here tools is a file. The name is kept by the removal, but a file that is not the
    // uninstaller's may be replaced by a file from the update.
    f.add_file(u"C:\\App\\tools", "old tools");
    f.add_link(u"C:\\App\\flink", false);
    f.add_folder(u"C:\\App\\_");
    f.add_file(u"C:\\App\\_\\Quorvane.exe", "new exe");
    f.add_file(u"C:\\App\\_\\tools", "new tools");
    f.add_file(u"C:\\App\\_\\flink", "new file");
    // The name has the kept prefix, but the application folder has no such entry, so there is
    // nothing for the folder to replace.
    f.add_folder(u"C:\\App\\_\\unins-help");
    f.add_file(u"C:\\App\\_\\unins-help\\a.txt", "help");
    // Application files that only begin like the uninstaller's: kept by the
    // removal, replaced by the update's.
    for (const std::u16string name : {u"uninstall-guide.txt", u"uninst.ico"}) {
        f.add_file(u"C:\\App\\" + name, "old");
        // The content includes the name, so the checks below can tell that each file arrived under
        // its own name.
        f.add_file(u"C:\\App\\_\\" + name, "new " + utf16_to_utf8_lossy(name));
    }
    CapturedLog l;
    auto moved = move_update({l.log(), hooks, f}, u"C:\\App\\unins000.dat");
    ASSERT_TRUE(moved) << moved.error().text();
    // The update folder itself no longer appears: once its entries have moved, it is removed.
    EXPECT_EQ(f.tree(u"C:\\App"),
              (std::vector<std::u16string>{u"Quorvane.exe", u"flink", u"tools", u"unins-help\\", u"unins-help\\a.txt",
                                           u"unins000.dat", u"uninst.ico", u"uninstall-guide.txt"}));
    EXPECT_EQ(f.content(u"C:\\App\\uninstall-guide.txt"), "new uninstall-guide.txt");
    EXPECT_EQ(f.content(u"C:\\App\\uninst.ico"), "new uninst.ico");
    EXPECT_EQ(f.content(u"C:\\App\\tools"), "new tools");
    // The link was replaced by an ordinary file with the update's content.
    EXPECT_EQ(f.content(u"C:\\App\\flink"), "new file");
    EXPECT_EQ(f.content(u"C:\\App\\unins000.dat"), "log");
}


TEST_F(UpdateTree, OldFileNameThatIsNotUnicodeFailsWithNothingDeleted) {
    // 0xDC00 is the second half of a surrogate pair. Without a first half before it, the name is
    // not valid UTF-16 and cannot be converted.
    fs.add_file(std::u16string(u"C:\\App\\lib\\bad") + char16_t(0xDC00));
    auto moved = move_update(env(), u"C:\\App\\unins000.dat");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text(), "Could not get entry name");
    // lib is read after the top folder, mytools and res, so handles were already open when the bad
    // name turned up. All of them must be closed again, unmarked.
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_TRUE(fs.exists(u"C:\\App\\a.dll"));
}

} // namespace
