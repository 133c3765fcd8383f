// Removing a folder tree: links are removed as links and never followed.
#include <gtest/gtest.h>

#include "update_tree.h"

namespace {


TEST(RemoveFolderTree, FolderThatIsALinkLosesOnlyTheLink) {
    FakeFileSystem fs;
    fs.add_link(u"C:\\L", true);
    ASSERT_TRUE(remove_folder_tree(fs, u"C:\\L"));
    EXPECT_EQ(fs.calls, (Lines{"rmdir C:\\L"}));
}


TEST(RemoveFolderTree, FileLinksGoByNameAndDeepTreesGoEntirely) {
    FakeFileSystem fs;
    std::u16string path = u"C:\\T";
    fs.add_folder(path);
    fs.add_link(path + u"\\f", false);
    for (int i = 0; i < 300; ++i) {
        path += u"\\d";
        fs.add_folder(path);
    }
    fs.add_file(path + u"\\leaf");
    ASSERT_TRUE(remove_folder_tree(fs, u"C:\\T"));
    EXPECT_FALSE(fs.exists(u"C:\\T"));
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
    EXPECT_EQ(fs.tree(u"C:\\T"), (std::vector<std::u16string>{u"b", u"c"}));
}

} // namespace
