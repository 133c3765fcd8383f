// Every path the update's file system hands to the system is in the
// extended-length form. Wine takes paths past MAX_PATH in any form, so only a
// look at the calls themselves shows what Windows, without a long-path
// manifest, would refuse at the first deep file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/text.h"
#include "base/win_path.h"
#include "sample_app.h"
#include "update/folder_tree.h"
#include "update/update_sequence.h"
#include "update/win32_file_calls.h"
#include "update_test_support.h"
#include "win_test_support.h"

namespace {

struct Call {
    std::string function;
    std::u16string path;
};
std::vector<Call> recorded;

void record(const char* function, const wchar_t* path) {
    recorded.push_back({function, reinterpret_cast<const char16_t*>(path)});
}

HANDLE WINAPI recording_create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flags, HANDLE templ) {
    record("CreateFileW", path);
    return CreateFileW(path, access, share, security, disposition, flags, templ);
}
HANDLE WINAPI recording_find_first_file(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data,
                                        FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    record("FindFirstFileExW", pattern);
    return FindFirstFileExW(pattern, level, data, search, filter, flags);
}
BOOL WINAPI recording_move_file(LPCWSTR from, LPCWSTR to, DWORD flags) {
    record("MoveFileExW", from);
    record("MoveFileExW", to);
    return MoveFileExW(from, to, flags);
}
BOOL WINAPI recording_set_attributes(LPCWSTR path, DWORD attributes) {
    record("SetFileAttributesW", path);
    return SetFileAttributesW(path, attributes);
}
BOOL WINAPI recording_create_directory(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
    record("CreateDirectoryW", path);
    return CreateDirectoryW(path, security);
}

TEST(Win32FileSystem, EveryPathReachesTheSystemInTheExtendedLengthForm) {
    ScopedTempDir dir;
    const std::u16string app = dir / u"Quorvane";
    ASSERT_TRUE(make_sample_app(app));
    auto fs = make_win32_file_system({
        .create_file = recording_create_file,
        .find_first_file = recording_find_first_file,
        .move_file = recording_move_file,
        .set_attributes = recording_set_attributes,
        .create_directory = recording_create_directory,
    }, running_under_wine());
    CapturedLog log;
    ScriptedRetry retry;
    RetryHooks hooks = retry.hooks();
    recorded.clear();

    // The update's file work, and the removal of a tree with files in it (the
    // one call the sample's update does not need: its files go through handles).
    auto moved = move_update({log.log(), hooks, *fs}, join_path(app, u"unins000.dat"));
    ASSERT_TRUE(moved) << moved.error().text();
    ASSERT_TRUE(fs->create_folder(app + u"\\left"));
    ASSERT_TRUE(fs->create_folder(app + u"\\left\\over"));
    ASSERT_TRUE(write_file(app + u"\\left\\over\\x.txt", "x"));
    // Wine keeps no read-only attribute on a folder, so the removal never
    // needs to clear one here: the call is made directly.
    ASSERT_TRUE(fs->set_attributes(app + u"\\left\\over", FILE_ATTRIBUTE_DIRECTORY));
    auto removed = remove_folder_tree(*fs, app + u"\\left");
    ASSERT_TRUE(removed) << removed.error().text();

    auto tree = read_tree(app);
    tree.erase(u"unins000.dat");
    auto expected = expected_updated_tree();
    expected.erase(u"unins000.dat");
    EXPECT_EQ(tree, expected) << "the update went through the recording layer";

    std::map<std::string, std::size_t> calls;
    std::size_t past_max_path = 0;
    std::vector<std::string> plain;  // calls that got a path in another form
    for (const Call& c : recorded) {
        ++calls[c.function];
        if (c.path.size() > MAX_PATH) ++past_max_path;
        if (!c.path.starts_with(u"\\\\?\\")) plain.push_back(c.function + " " + utf16_to_utf8_lossy(c.path));
    }
    EXPECT_TRUE(plain.empty()) << plain.size() << " of " << recorded.size() << " calls, the first: " << plain.front();
    for (const char* f :
         {"CreateFileW", "FindFirstFileExW", "MoveFileExW", "SetFileAttributesW", "CreateDirectoryW"})
        EXPECT_GT(calls[f], 0u) << f << " was not called";
    EXPECT_GT(past_max_path, 0u) << "the sample's deep file reached the system";
}

// A folder is known by its identity beside its resolved name: the same
// folder opened again is the same, another folder at its path is not. Both
// ways of reading it, Windows' (volume serial and file ID) and the one used
// under Wine (the file index alone). The folder moved away keeps its own
// identity while the new one is made, so none can be handed on.
class FolderIdentity : public ::testing::TestWithParam<bool> {};

TEST_P(FolderIdentity, IsTheSameFolderAgainAndNotAnotherAtItsPath) {
    ScopedTempDir dir;
    auto fs = make_win32_file_system({}, GetParam());
    const std::u16string folder = dir / u"lib";
    ASSERT_TRUE(fs->create_folder(folder));
    auto first = fs->open_folder_for_removal(folder);
    ASSERT_TRUE(first) << first.error().text();
    auto again = fs->open_folder_for_removal(folder);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(first->identity, again->identity);
    EXPECT_EQ(first->resolved, again->resolved);
    EXPECT_NE(first->identity, FileIdentity{}) << "no identity was read";

    ASSERT_TRUE(fs->move_replacing(folder, dir / u"lib-away"));
    ASSERT_TRUE(fs->create_folder(folder));
    auto other = fs->open_folder_for_removal(folder);
    ASSERT_TRUE(other) << other.error().text();
    EXPECT_EQ(other->resolved, first->resolved);
    EXPECT_NE(other->identity, first->identity) << "another folder at the path passed for the first";
}

INSTANTIATE_TEST_SUITE_P(Win32FileSystem, FolderIdentity, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("AsUnderWine") : std::string("AsOnWindows");
                         });

} // namespace
