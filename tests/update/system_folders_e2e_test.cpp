// The shipped updater pointed at the folders that Wine's system names as its
// own and the user's, and at a drive root: each run fails at once with the
// argument error and leaves the folder as it was, a user's file in it and the
// update folder beside the code path included. Run by system_folders_e2e.sh
// only, in a prefix of its own (see there).
#include "update_e2e_support.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace {

std::u16string environment(const wchar_t* name) {
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    if (n == 0 || n >= 32768) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

std::u16string known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::u16string out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) out = reinterpret_cast<const char16_t*>(path);
    CoTaskMemFree(path);
    return out;
}

std::set<std::u16string> entries(const std::u16string& folder) {
    std::set<std::u16string> out;
    for (const Listed& e : list_in_system_order(folder)) out.insert(e.name);
    return out;
}

const std::u16string SCRATCH = environment(L"QV_SCRATCH");

// Before the updater goes near a folder: this is the script's prefix, its
// home is the script's scratch folder, and the folder is a real folder of
// the prefix, no link to one of the machine's (Wine shows a Unix link as a
// reparse point).
bool safe_to_point_at(const std::u16string& folder) {
    if (SCRATCH.empty() || environment(L"WINEHOMEDIR") != u"\\??\\" + SCRATCH + u"\\home") {
        ADD_FAILURE() << "not in the prefix of system_folders_e2e.sh";
        return false;
    }
    DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(folder.c_str()));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ADD_FAILURE() << u8(folder) << " is no real folder here (attributes " << attributes << "): not used";
        return false;
    }
    return true;
}

TEST(SystemFoldersEndToEnd, EveryFolderOfTheSystemOrTheUserIsRefusedAndKeepsItsFiles) {
    ASSERT_FALSE(SCRATCH.empty()) << "run by system_folders_e2e.sh only";
    // Drive X: is the script's scratch folder.
    ASSERT_TRUE(exists(u"X:\\qv-scratch-drive.txt"));
    const std::u16string profile = known_folder(FOLDERID_Profile);
    ASSERT_FALSE(profile.empty());
    struct Case {
        std::string name;
        std::u16string folder;
    };
    const Case cases[] = {
        {"Desktop", known_folder(FOLDERID_Desktop)},
        {"Documents", known_folder(FOLDERID_Documents)},
        {"Downloads", known_folder(FOLDERID_Downloads)},
        {"AppData", known_folder(FOLDERID_RoamingAppData)},
        {"the profile", profile},
        {"the Public folder", known_folder(FOLDERID_Public)},
        {"Program Files", known_folder(FOLDERID_ProgramFiles)},
        {"Common Files", known_folder(FOLDERID_ProgramFilesCommon)},
        {"the Windows folder", known_folder(FOLDERID_Windows)},
        {"the drive root X:", u"X:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.folder.empty());
        if (!safe_to_point_at(c.folder)) continue;
        // An installation as Setup leaves it for the updater, and a file of the user's beside it.
        const std::u16string code = join_path(c.folder, u"Quorvane.exe");
        const std::u16string update = join_path(c.folder, u"_");
        const std::u16string users_file = join_path(c.folder, u"qv-users-file.txt");
        ASSERT_FALSE(exists(code) || exists(update) || exists(users_file));
        ASSERT_TRUE(make_dirs(update));
        ASSERT_TRUE(write_file(code, "the application"));
        ASSERT_TRUE(write_file(join_path(update, u"Quorvane.exe"), "the new version"));
        ASSERT_TRUE(write_file(users_file, "the user's own"));
        const std::set<std::u16string> before = entries(c.folder);

        Outcome o = run_updater(code, u"true", {"ok"});
        EXPECT_EQ(o.exit_code, 1u);
        EXPECT_EQ(o.log, (Lines{"INFO Starting: " + u8(code) + ", true",
                                "ERRO Bad arguments: The application folder is a drive root or a system folder: " +
                                    u8(c.folder)}));
        ASSERT_EQ(o.boxes.size(), 1u);
        EXPECT_EQ(o.boxes[0].text, failure_report_text(u8(o.log_path)));
        EXPECT_EQ(entries(c.folder), before);
        EXPECT_EQ(read_file(users_file), "the user's own");
        EXPECT_EQ(read_file(code), "the application");
        EXPECT_EQ(read_file(join_path(update, u"Quorvane.exe")), "the new version");

        DeleteFileW(reinterpret_cast<const wchar_t*>(users_file.c_str()));
        DeleteFileW(reinterpret_cast<const wchar_t*>(code.c_str()));
        DeleteFileW(reinterpret_cast<const wchar_t*>(join_path(update, u"Quorvane.exe").c_str()));
        RemoveDirectoryW(reinterpret_cast<const wchar_t*>(update.c_str()));
    }
}

} // namespace
