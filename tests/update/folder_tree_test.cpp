// Removing a folder tree: links are removed as links and never followed, and
// a link that could only go through its target stops the removal.
#include <gtest/gtest.h>

#include "update/folder_tree.h"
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

// Wine follows a Unix link in every call: removing it as a link would take
// its target. The removal stops at it, the target whole.
TEST(RemoveFolderTree, UnixLinksAreNeverRemovedThroughTheirTargets) {
    struct Case {
        std::u16string link, target;
    };
    const Case cases[] = {
        {u"C:\\T", u"C:\\Outside"},             // the folder itself
        {u"C:\\T\\sub\\dir", u"C:\\Outside"},  // a link to a folder inside
        {u"C:\\T\\file", u"C:\\Outside\\f"},   // a link to a file, which Wine lists as a file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf16_to_utf8_lossy(c.link));
        FakeFileSystem fs;
        fs.add_folder(u"C:\\Outside");
        fs.add_file(u"C:\\Outside\\f", "mine");
        if (c.link != u"C:\\T") {
            fs.add_folder(u"C:\\T");
            fs.add_folder(u"C:\\T\\sub");
        }
        fs.add_unix_link(c.link, c.target);
        auto removed = remove_folder_tree(fs, u"C:\\T");
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().text(),
                  "A link cannot be removed without touching its target: " + utf16_to_utf8_lossy(c.link));
        EXPECT_EQ(fs.tree(u"C:\\Outside"), (std::vector<std::u16string>{u"f"}));
        EXPECT_TRUE(fs.exists(c.link));
    }
}

// Folders listed as read-only lose the attribute just before their removal.
TEST(RemoveFolderTree, ReadOnlyFoldersGoToo) {
    FakeFileSystem fs;
    fs.add_folder(u"C:\\T");
    fs.add_folder(u"C:\\T\\ro");
    fs.add_file(u"C:\\T\\ro\\f");
    ASSERT_TRUE(fs.set_attributes(u"C:\\T", ATTRIBUTE_DIRECTORY | ATTRIBUTE_READONLY));
    ASSERT_TRUE(fs.set_attributes(u"C:\\T\\ro", ATTRIBUTE_DIRECTORY | ATTRIBUTE_READONLY));
    ASSERT_TRUE(remove_folder_tree(fs, u"C:\\T"));
    EXPECT_FALSE(fs.exists(u"C:\\T"));
}

// A junction is a link the system knows as one: wherever it stands, the
// removal takes the link by its own handle and never lists the target.
TEST(RemoveFolderTree, JunctionsGoAsLinksAndTheirTargetsStay) {
    for (const std::u16string link : {u"C:\\T", u"C:\\T\\sub\\junction"}) {
        SCOPED_TRACE(utf16_to_utf8_lossy(link));
        FakeFileSystem fs;
        fs.add_folder(u"C:\\Target");
        fs.add_file(u"C:\\Target\\f", "mine");
        if (link != u"C:\\T") {
            fs.add_folder(u"C:\\T");
            fs.add_folder(u"C:\\T\\sub");
        }
        fs.add_junction(link, u"C:\\Target");
        ASSERT_TRUE(remove_folder_tree(fs, u"C:\\T"));
        EXPECT_FALSE(fs.exists(u"C:\\T"));
        EXPECT_EQ(fs.tree(u"C:\\Target"), (std::vector<std::u16string>{u"f"}));
        EXPECT_FALSE(has_call(fs.calls, "list " + utf16_to_utf8_lossy(link)));
    }
}

// An entry is itself when it resolves to its folder's resolved name joined
// with its own name; Wine's resolved names lose trailing dots and spaces.
TEST(ResolvesToItself, OwnNameOnlyAllowingForWinesTrimmedNames) {
    struct Case {
        std::u16string resolved, folder, name;
        bool itself;
    };
    const Case cases[] = {
        {u"\\Device\\HarddiskVolume2\\App\\x.txt", u"\\Device\\HarddiskVolume2\\App", u"x.txt", true},
        {u"\\Device\\HarddiskVolume2\\x.txt", u"\\Device\\HarddiskVolume2\\", u"x.txt", true},  // a root
        {u"\\??\\Z:\\Outside\\x.txt", u"\\??\\Z:\\App", u"x.txt", false},  // same name elsewhere
        {u"\\??\\Z:\\App\\y.txt", u"\\??\\Z:\\App", u"x.txt", false},      // a sibling
        {u"\\??\\Z:\\App\\sub\\x.txt", u"\\??\\Z:\\App", u"x.txt", false},
        {u"\\??\\Z:\\App\\X.TXT", u"\\??\\Z:\\App", u"x.txt", false},      // letter case counts
        {u"\\??\\Z:\\App\\notes", u"\\??\\Z:\\App", u"notes.", true},
        {u"\\??\\Z:\\App\\name", u"\\??\\Z:\\App", u"name ", true},
        {u"\\??\\Z:\\App\\a", u"\\??\\Z:\\App", u"a. .", true},
        {u"\\??\\Z:\\App\\notes.", u"\\??\\Z:\\App", u"notes", false},     // another entry
        {u"\\??\\Z:\\App", u"\\??\\Z:\\App", u"...", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolves_to_itself(c.resolved, c.folder, c.name), c.itself)
            << utf16_to_utf8_lossy(c.resolved) << " " << utf16_to_utf8_lossy(c.name);
}

} // namespace
