// Links in the update folder that the update could move only through their
// targets, on an in-memory tree whose Unix links act as Wine's do: found
// before anything is opened, asked about until they are gone.
#include <gtest/gtest.h>

#include <functional>

#include "linked_tree.h"
#include "update/update_folder_links.h"
#include "update/update_sequence.h"
#include "update_tree.h"

namespace {

// The entries of "_" are renamed one by one, and Wine renames a Unix link's
// target: such an entry stops the update before anything is opened.
class UpdateFolderLinkCases : public LinkedTree, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(UpdateFolderLinkCases, FailBeforeAnythingIsOpened) {
    const LinkCase& c = GetParam();
    fs.add_unix_link(c.link, c.target);
    auto before = fs.tree(u"C:\\App");
    auto moved = move_update(context(), u"C:\\App\\unins000.dat");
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
    ASSERT_TRUE(move_update(context(), u"C:\\App\\unins000.dat"));
    EXPECT_TRUE(fs.exists(u"C:\\App\\resources\\deep-link"));
    EXPECT_FALSE(fs.exists(u"C:\\App\\_"));
    expect_outside_untouched();
}

// The prompt about a link in "_" asks until the link no longer leads
// elsewhere: removed, or replaced by a file of the update's own, the check
// passes after one prompt; still there, each Retry asks again.
TEST_F(LinkedTree, LinkInTheUpdateFolderIsAskedAboutUntilItNoLongerLeadsElsewhere) {
    struct Case {
        const char* what;
        std::function<void(FakeFileSystem&, const std::u16string&)> user;
        std::size_t prompts;
    };
    const Case cases[] = {
        {"removed", [](FakeFileSystem& f, const std::u16string& link) { f.remove_unix_link(link); }, 1},
        {"replaced by a file",
         [](FakeFileSystem& f, const std::u16string& link) {
             f.remove_unix_link(link);
             f.add_file(link, "the update's own");
         },
         1},
        {"removed at the second prompt",
         [calls = 0](FakeFileSystem& f, const std::u16string& link) mutable {
             if (++calls == 2) f.remove_unix_link(link);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string link = u"C:\\App\\_\\" + *utf8_to_utf16(c.what);
        fs.add_unix_link(link, u"C:\\Outside\\f.txt");
        ScriptedRetry asked;
        asked.answers = {MessageBoxAnswer::Retry, MessageBoxAnswer::Retry};
        asked.before_answer = [&, user = c.user] { user(fs, link); };
        RetryHooks h = asked.hooks();
        ASSERT_TRUE(check_update_folder_links({log.log(), h, fs}, u"C:\\App\\_"));
        EXPECT_EQ(asked.prompts.size(), c.prompts);
        expect_outside_untouched();
    }
}

// An update folder that is itself a Unix link to a folder fails at once,
// naming it: nothing of it is listed, and the user is not asked.
TEST(UpdateFolderLinks, UpdateFolderThatIsAUnixLinkFailsNamingIt) {
    FakeFileSystem f;
    f.add_folder(u"C:\\App");
    f.add_folder(u"C:\\Outside");
    f.add_file(u"C:\\Outside\\x.txt", "mine");
    f.add_unix_link(u"C:\\App\\_", u"C:\\Outside");
    ScriptedRetry asked;
    RetryHooks h = asked.hooks();
    CapturedLog l;
    auto checked = check_update_folder_links({l.log(), h, f}, u"C:\\App\\_");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(),
              "The update folder holds a link, which the update cannot move without touching its target: C:\\App\\_");
    EXPECT_TRUE(asked.prompts.empty());
    EXPECT_EQ(f.content(u"C:\\Outside\\x.txt"), "mine");
}

} // namespace
