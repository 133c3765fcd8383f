// Links in the update folder that the update could move only through their
// targets, on an in-memory tree whose Unix links act as Wine's do.
#include <gtest/gtest.h>

#include "update/update_folder_links.h"
#include "update/update_sequence.h"
#include "linked_tree.h"
#include "update_tree.h"

namespace {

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
                  u8(c.link));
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

} // namespace
