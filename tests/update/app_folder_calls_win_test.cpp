// The application folder's calls on the real system: the names it gives a
// folder once opened, and the identity that every spelling of it shares.
#include <gtest/gtest.h>

#include "update/app_folder_calls.h"
#include "win_test_support.h"

namespace {

TEST(ResolvedFolderNames, TheSystemsNamesOfTheFolder) {
    ScopedTempDir dir;
    ASSERT_TRUE(make_dirs(dir / u"App"));
    auto resolved = resolved_folder_names(dir / u"sub\\..\\App.");
    ASSERT_FALSE(resolved.empty());
    for (const std::u16string& name : resolved) EXPECT_EQ(comparable_path(name), comparable_path(dir / u"App"));
    EXPECT_TRUE(resolved_folder_names(dir / u"missing").empty());
}

// One folder has one identity by every name; two folders have two.
TEST(FolderIdentity, EverySpellingSharesItAndTwoFoldersDiffer) {
    ScopedTempDir dir;
    ASSERT_TRUE(make_dirs(dir / u"App"));
    ASSERT_TRUE(make_dirs(dir / u"Other"));
    auto identity = folder_identity(dir / u"App");
    ASSERT_TRUE(identity);
    for (const std::u16string& spelling : {dir / u"sub\\..\\App.", u"\\\\?\\" + (dir / u"App")}) {
        auto same = folder_identity(spelling);
        ASSERT_TRUE(same);
        EXPECT_EQ(update_lock_name(*same), update_lock_name(*identity));
    }
    auto other = folder_identity(dir / u"Other");
    ASSERT_TRUE(other);
    EXPECT_NE(update_lock_name(*other), update_lock_name(*identity));
    EXPECT_FALSE(folder_identity(dir / u"missing"));
}

} // namespace
