// The shipped updater under Wine on application folders with real Unix
// symbolic links in them (made by ln(1) from the Linux side: a Windows program
// cannot make one), and with names that end in a dot or a space. Every link leads into
// a scratch folder of the test, and every link is removed, as a link, before
// the folders around it are.
#include <functional>
#include <optional>
#include <set>

#include "update_e2e_support.h"

namespace {

// Waits, with a deadline, until `done` holds.
bool eventually(const std::function<bool()>& done) {
    for (int waited = 0; waited < 10000; waited += 20) {
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

// A folder of the user's that the links lead into: its tree must come out whole.
class Outside {
public:
    Outside() {
        EXPECT_TRUE(make_dirs(folder + u"\\inner"));
        EXPECT_TRUE(write_file(folder + u"\\f.txt", "mine"));
        EXPECT_TRUE(write_file(folder + u"\\inner\\keep.txt", "mine too"));
        before = read_tree(folder);
    }
    std::u16string path(const std::u16string& rel) const { return join_path(folder, rel); }
    Tree tree() const { return read_tree(folder); }

private:
    ScopedTempDir dir_;

public:
    const std::u16string folder = dir_ / u"Outside";
    Tree before;
};

// The tree without what lies at or below the given names: read_tree follows links.
Tree without(Tree tree, const std::vector<std::u16string>& names) {
    for (auto it = tree.begin(); it != tree.end();) {
        bool hidden = std::any_of(names.begin(), names.end(), [&](const std::u16string& n) {
            return it->first == n || it->first.starts_with(n + u"\\");
        });
        it = hidden ? tree.erase(it) : std::next(it);
    }
    return tree;
}

std::string link_in_old_installation(const std::u16string& link) {
    return "The old installation holds a link, which the update cannot remove without touching its target: " +
           utf16_to_utf8_lossy(link);
}

std::string link_in_update_folder(const std::u16string& link) {
    return "The update folder holds a link, which the update cannot move without touching its target: " +
           utf16_to_utf8_lossy(link);
}

// At the top level links stay, to a folder or to a file (which Wine lists as
// a plain file): the update completes and the targets are whole.
TEST(LinksEndToEnd, LinksAtTheTopLevelStayAndTheUpdateCompletes) {
    Outside outside;
    AppFolder app;
    UnixLinks to_folder(app.path(u"dir-link"), outside.path(u"inner"));
    UnixLinks to_file(app.path(u"file-link"), outside.path(u"f.txt"));
    Outcome o = run_updater(app.code_path, u"true");
    EXPECT_EQ(o.exit_code, 0u) << o.raw_log;
    EXPECT_EQ(o.log.back(), "INFO Update was successful!");
    EXPECT_EQ(outside.tree(), outside.before);
    EXPECT_TRUE(exists(app.path(u"dir-link")));
    EXPECT_TRUE(exists(app.path(u"file-link")));
    EXPECT_EQ(without(app.tree_without_log(), {u"dir-link", u"file-link"}), app.expected_after());
    EXPECT_EQ(count(o.log, "INFO Reading directory: " + utf16_to_utf8_lossy(app.path(u"dir-link"))), 0u);
}

// A link at the uninstall log's temporary name (kept at the top level, as
// every "unins" entry is) is never written through: under Wine it cannot be
// removed without its target, so it stays and the new log is written under
// the next temporary name, then renamed over unins000.dat as ever.
TEST(LinksEndToEnd, ALinkAtTheUninstallLogsTemporaryNameIsNeverWrittenThrough) {
    Outside outside;
    AppFolder app;
    UnixLinks link(app.path(u"unins000.dat.tmp"), outside.path(u"f.txt"));
    Outcome o = run_updater(app.code_path, u"true");
    EXPECT_EQ(o.exit_code, 0u) << o.raw_log;
    EXPECT_EQ(o.log.back(), "INFO Update was successful!");
    EXPECT_EQ(outside.tree(), outside.before);
    expect_rebased_log(app);
    EXPECT_EQ(without(app.tree_without_log(), {u"unins000.dat.tmp"}), app.expected_after());
    EXPECT_EQ(read_file(app.path(u"unins000.dat.tmp")), "mine") << "the link is still there";
}

// A link inside a folder could only be removed through its target: the
// update fails at once, before anything is deleted, naming the link.
TEST(LinksEndToEnd, LinkInsideAFolderFailsAtOnceWithTheOldVersionWhole) {
    struct Case {
        std::u16string link, target;
    };
    const Case cases[] = {
        {u"locales\\to-folder", u"inner"},
        {u"resources\\to-file", u"f.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf16_to_utf8_lossy(c.link));
        Outside outside;
        AppFolder app;
        UnixLinks link(app.path(c.link), outside.path(c.target));
        const Tree before = without(app.tree(), {c.link});
        Outcome o = run_updater(app.code_path, u"true", {"cancel", "ok"});
        EXPECT_EQ(o.exit_code, 1u);
        const std::string error = link_in_old_installation(app.path(c.link));
        ASSERT_EQ(o.boxes.size(), 2u);
        EXPECT_EQ(o.boxes[0].text, format_retry_prompt("checking for links", Error::other(error)));
        EXPECT_EQ(o.boxes[0].buttons, "cancel,retry");
        EXPECT_EQ(o.boxes[1].text, failure_report_text(utf16_to_utf8_lossy(o.log_path)));
        EXPECT_EQ(o.log.back(), "ERRO " + error);
        EXPECT_EQ(count(o.log, "INFO All file handles marked for deletion"), 0u);
        EXPECT_EQ(without(app.tree(), {c.link}), before) << "the old installation is whole";
        EXPECT_TRUE(exists(app.path(c.link)));
        EXPECT_EQ(outside.tree(), outside.before);
    }
}

TEST(LinksEndToEnd, RetryAfterTheUserRemovedTheLinkGoesOn) {
    Outside outside;
    AppFolder app;
    UnixLinks link(app.path(u"locales\\to-folder"), outside.path(u"inner"));
    UpdaterRun run;
    run.start(app.code_path, u"true");
    ASSERT_TRUE(inspect_window("Quorvane", of_process(run.pid(), 30000)));
    link.remove();
    auto answerer = BoxAnswerer::start({"retry"}, of_process(run.pid(), 10000));
    ASSERT_TRUE(answerer);
    BoxAnswers answers = answerer->finish(20000);
    EXPECT_TRUE(answers.all_answered());
    run.finish();
    EXPECT_EQ(run.exit_code, 0u) << run.raw_log;
    EXPECT_EQ(app.tree_without_log(), app.expected_after());
    EXPECT_EQ(outside.tree(), outside.before);
}

// A Unix link at the top level stays, so a folder of "_" of its name could
// never be renamed onto it: the update stops before anything is deleted.
TEST(LinksEndToEnd, FolderOfTheUpdateOntoATopLevelUnixLinkFailsBeforeAnythingIsDeleted) {
    Outside outside;
    AppFolder app;
    ASSERT_TRUE(put_folder(app.path(u"_\\data")));
    ASSERT_TRUE(put_file(app.path(u"_\\data\\new.txt"), "new"));
    UnixLinks link(app.path(u"data"), outside.folder);
    const Tree before = without(app.tree(), {u"data"});
    Outcome o = run_updater(app.code_path, u"true", {"ok"});
    EXPECT_EQ(o.exit_code, 1u);
    EXPECT_EQ(o.log.back(), "ERRO Update folder entry \"data\" cannot replace the kept entry " +
                                utf16_to_utf8_lossy(app.path(u"data")));
    EXPECT_EQ(count(o.log, "INFO Collected all directories and file handles"), 0u);
    EXPECT_EQ(without(app.tree(), {u"data"}), before) << "the old version is whole";
    EXPECT_EQ(outside.tree(), outside.before);
}

// While the collection waits on a held file read late (late\a\b), a folder
// it has read already (swap\sub) is moved away and a Unix link to a scratch
// folder put in its place. After the old files are gone the removal finds
// the link where the folder was: it stops, naming it, and the target is
// whole; the new version waits in "_". Once the user removed the link, the
// updater run again (as Setup's repair runs it) completes the update.
TEST(LinksEndToEnd, FolderSwappedForAUnixLinkDuringTheCollectionStopsTheRemoval) {
    Outside outside;
    AppFolder app;
    const std::u16string swapped = app.path(u"swap\\sub"), held_path = app.path(u"late\\a\\b\\held.txt");
    ASSERT_TRUE(make_dirs(swapped) && make_dirs(app.path(u"late\\a\\b")));
    ASSERT_TRUE(put_file(app.path(u"swap\\sub\\s.txt"), "old"));
    ASSERT_TRUE(put_file(held_path, "old"));
    ScopedTempDir scratch;
    const std::u16string temp = scratch / u"temp", moved = scratch / u"moved";
    ASSERT_TRUE(make_dirs(temp));
    std::optional<HeldFile> held;
    held.emplace(held_path);

    UpdaterRun run(temp);
    run.start(app.code_path, u"true");
    // The collection is waiting on the held file: every folder before it was read.
    auto waiting = [&] {
        std::set<std::u16string> logs = log_names(temp + u"\\");
        if (logs.empty()) return false;
        std::string text = read_file(temp + u"\\" + *logs.begin()).value_or("");
        return text.find("Get file handle: " + utf16_to_utf8_lossy(held_path) + " (attempt 2)") != std::string::npos;
    };
    ASSERT_TRUE(eventually(waiting)) << "the collection never waited on the held file";
    ASSERT_TRUE(MoveFileW(as_wchar(swapped), as_wchar(moved)));
    std::optional<UnixLinks> link;
    link.emplace(swapped, outside.folder);
    held.reset();
    auto answerer = BoxAnswerer::start({"cancel", "ok"}, of_process(run.pid(), 60000));
    ASSERT_TRUE(answerer);
    BoxAnswers answers = answerer->finish(90000);
    run.finish(30000);

    const std::string error = "A link cannot be removed without touching its target: " + utf16_to_utf8_lossy(swapped);
    EXPECT_EQ(run.exit_code, 1u) << run.raw_log;
    EXPECT_EQ(run.log.back(), "ERRO " + error);
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(
        answers.boxes[0].text,
        format_retry_prompt("Deleting a directory: " + utf16_to_utf8_lossy(app.path(u"swap")), Error::other(error)));
    EXPECT_EQ(outside.tree(), outside.before) << "the link's target is whole";
    EXPECT_TRUE(exists(swapped));
    EXPECT_FALSE(exists(app.path(u"Quorvane.exe"))) << "the old files are gone";
    EXPECT_TRUE(exists(app.path(u"_\\Quorvane.exe"))) << "the new version waits in _";

    link.reset();
    Outcome again = run_updater(app.code_path, u"true");
    EXPECT_EQ(again.exit_code, 0u) << again.raw_log;
    EXPECT_EQ(again.log.back(), "INFO Update was successful!");
    EXPECT_EQ(app.tree_without_log(), app.expected_after());
    EXPECT_EQ(outside.tree(), outside.before);
}

// Wine renames a Unix link's target, not the link: a link among the entries
// of "_", which are renamed one by one, fails the update before anything is
// deleted. A link deeper in "_" moves with its folder, as the link it is.
TEST(LinksEndToEnd, LinksInTheUpdateFolder) {
    for (const std::u16string target : {u"inner", u"f.txt"}) {
        SCOPED_TRACE(utf16_to_utf8_lossy(target));
        Outside outside;
        AppFolder app;
        UnixLinks link(app.path(u"_\\to-outside"), outside.path(target));
        const Tree before = without(app.tree(), {u"_\\to-outside"});
        Outcome o = run_updater(app.code_path, u"true", {"cancel", "ok"});
        EXPECT_EQ(o.exit_code, 1u);
        EXPECT_EQ(o.log.back(), "ERRO " + link_in_update_folder(app.path(u"_\\to-outside")));
        EXPECT_EQ(o.boxes.size(), 2u);
        EXPECT_EQ(without(app.tree(), {u"_\\to-outside"}), before);
        EXPECT_EQ(outside.tree(), outside.before);
    }

    Outside outside;
    AppFolder app;
    UnixLinks link(app.path(u"_\\locales\\deep-link"), outside.path(u"inner"));
    Outcome o = run_updater(app.code_path, u"true");
    EXPECT_EQ(o.exit_code, 0u) << o.raw_log;
    EXPECT_TRUE(exists(app.path(u"locales\\deep-link\\keep.txt"))) << "moved as a link";
    EXPECT_EQ(without(app.tree_without_log(), {u"locales\\deep-link"}), app.expected_after());
    EXPECT_EQ(outside.tree(), outside.before);
}

// Names that the system would trim when it reads a path reach it as they are
// when they come from a listing: the old ones go, the new ones arrive.
TEST(NamesEndToEnd, NamesEndingInADotOrASpaceAreUpdated) {
    AppFolder app;
    const std::u16string old_names[] = {u"notes.", u"name ", u"locales\\notes.", u"locales\\name "};
    const std::u16string new_names[] = {u"_\\readme.", u"_\\space ", u"_\\locales\\readme.", u"_\\dir. "};
    for (const auto& n : old_names) ASSERT_TRUE(put_file(app.path(n), "old:" + utf16_to_utf8_lossy(n)));
    ASSERT_TRUE(put_folder(app.path(u"dots.")));
    ASSERT_TRUE(put_file(app.path(u"dots.\\inside"), "old"));
    for (const auto& n : new_names) ASSERT_TRUE(put_file(app.path(n), "new:" + utf16_to_utf8_lossy(n)));
    Outcome o = run_updater(app.code_path, u"true");
    EXPECT_EQ(o.exit_code, 0u) << o.raw_log;
    Tree expected = app.expected_after();
    for (const auto& n : new_names) expected[n.substr(2)] = "new:" + utf16_to_utf8_lossy(n);
    EXPECT_EQ(app.tree_without_log(), expected);
}

} // namespace
