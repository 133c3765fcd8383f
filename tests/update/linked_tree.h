// The in-memory application folder beside a folder of the user's that Unix
// links lead to, as Wine has them: every call through such a link reaches its
// target, which must stay as it was.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "update_tree.h"

inline const std::vector<std::u16string> OUTSIDE_TREE{u"f.txt", u"inner\\", u"inner\\keep.txt"};

inline std::size_t count_lines(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

inline std::string link_error(const std::u16string& link) {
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

inline std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << utf16_to_utf8_lossy(c.link); }

// A link to a folder and a link to a file, each inside a folder of the old installation.
inline const std::vector<LinkCase> LINKS_INSIDE_FOLDERS{
    LinkCase{u"C:\\App\\res\\sub\\to-folder", u"C:\\Outside\\inner"},
    LinkCase{u"C:\\App\\lib\\to-file", u"C:\\Outside\\f.txt"}};
