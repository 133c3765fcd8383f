// The shipped updater pointed at the folders that Wine's system names as its
// own and the user's, by every name Wine gives them, and at a drive root:
// each run fails at once with the argument error and leaves the folder as it
// was, a user's file in it and the update folder beside the code path
// included. The folder check refuses every folder the system knows, with the
// same rule, and changes nothing but a leftover update folder. Run by
// system_folders_e2e.sh only, in a prefix of its own (see there).
#include "update_e2e_support.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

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

// Every path the known-folder manager gives, as the test itself asks it.
std::vector<std::u16string> registered_folders() {
    std::vector<std::u16string> out;
    EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IKnownFolderManager* manager = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER, IID_IKnownFolderManager,
                                   reinterpret_cast<void**>(&manager)))) {
        KNOWNFOLDERID* ids = nullptr;
        UINT count = 0;
        if (SUCCEEDED(manager->GetFolderIds(&ids, &count))) {
            for (UINT i = 0; i < count; ++i) {
                IKnownFolder* folder = nullptr;
                if (FAILED(manager->GetFolder(ids[i], &folder))) continue;
                PWSTR path = nullptr;
                if (SUCCEEDED(folder->GetPath(KF_FLAG_DONT_VERIFY, &path)))
                    out.emplace_back(reinterpret_cast<const char16_t*>(path));
                CoTaskMemFree(path);
                folder->Release();
            }
            CoTaskMemFree(ids);
        }
        manager->Release();
    }
    CoUninitialize();
    return out;
}

std::set<std::u16string> entries(const std::u16string& folder) {
    std::set<std::u16string> out;
    for (const Listed& e : list_in_system_order(folder)) out.insert(e.name);
    return out;
}

std::u16string upper(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c -= 32;
    return s;
}

bool begins_with_folder(const std::u16string& path, const std::u16string& folder) {
    return upper(path).starts_with(upper(folder) + u"\\") || upper(path) == upper(folder);
}

std::u16string final_path(const std::u16string& folder) {
    UniqueFile h(CreateFileW(as_wchar(folder), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return {};
    wchar_t buffer[MAX_PATH];
    DWORD n = GetFinalPathNameByHandleW(h.get(), buffer, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

const std::u16string SCRATCH = environment(L"QV_SCRATCH");
const std::u16string HOME = SCRATCH + u"\\home";

// Before the updater goes near a folder: this is the script's prefix, its
// home is the script's scratch folder, and the folder, links followed, lies
// in the prefix's drive C:, on the scratch drives X: and P: or in the scratch
// folder (Wine shows a Unix link as a reparse point; deleting through one
// deletes its target).
bool safe_to_point_at(const std::u16string& folder) {
    if (SCRATCH.empty() || environment(L"WINEHOMEDIR") != u"\\??\\" + HOME) {
        ADD_FAILURE() << "not in the prefix of system_folders_e2e.sh";
        return false;
    }
    DWORD attributes = GetFileAttributesW(as_wchar(folder));
    const std::u16string resolved = final_path(folder);
    bool inside = false;
    for (const std::u16string& allowed : {u"\\\\?\\C:" + std::u16string(), u"\\\\?\\X:" + std::u16string(),
                                          u"\\\\?\\P:" + std::u16string(), u"\\\\?\\" + SCRATCH})
        inside = inside || begins_with_folder(resolved, allowed);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || !inside) {
        ADD_FAILURE() << utf16_to_utf8_lossy(folder) << " is no folder of this run (attributes " << attributes
                      << ", resolved " << utf16_to_utf8_lossy(resolved) << "): not used";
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
    // The Documents and the Desktop are Wine's links into the scratch home.
    for (const auto& [id, name] : {std::pair{&FOLDERID_Documents, u"Documents"}, {&FOLDERID_Desktop, u"Desktop"}})
        ASSERT_EQ(upper(final_path(known_folder(*id))), upper(u"\\\\?\\" + HOME + u"\\" + name));
    struct Case {
        std::string name;
        std::u16string folder;
    };
    const Case cases[] = {
        {"Desktop", known_folder(FOLDERID_Desktop)},
        {"Documents", known_folder(FOLDERID_Documents)},
        {"Documents by its Unix name", HOME + u"\\Documents"},
        {"the Unix home", HOME},
        {"Downloads", known_folder(FOLDERID_Downloads)},
        {"AppData", known_folder(FOLDERID_RoamingAppData)},
        {"AppData through the profile's drive letter", u"P:\\AppData"},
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
        EXPECT_EQ(o.log, (Lines{"INFO Starting: " + utf16_to_utf8_lossy(code) + ", true",
                                "ERRO Bad arguments: The application folder is a drive root or a system folder: " +
                                    utf16_to_utf8_lossy(c.folder)}));
        ASSERT_EQ(o.boxes.size(), 1u);
        EXPECT_EQ(o.boxes[0].text, failure_report_text(utf16_to_utf8_lossy(o.log_path)));
        EXPECT_EQ(entries(c.folder), before);
        EXPECT_EQ(read_file(users_file), "the user's own");
        EXPECT_EQ(read_file(code), "the application");
        EXPECT_EQ(read_file(join_path(update, u"Quorvane.exe")), "the new version");

        DeleteFileW(as_wchar(users_file));
        DeleteFileW(as_wchar(code));
        DeleteFileW(as_wchar(join_path(update, u"Quorvane.exe")));
        RemoveDirectoryW(as_wchar(update));
    }
}

CapturedRun check_folder(const std::u16string& folder) {
    return run_captured(quote_argument(wine_path(QV_UPDATER_EXE)) + u" --check-folder " + quote_argument(folder));
}

// The folder check of each folder, eight at a time, their output in the
// scratch folder (not in the temporary folder, which the test watches).
std::vector<CapturedRun> check_folders(const std::vector<std::u16string>& folders) {
    const std::u16string out_dir = SCRATCH + u"\\check-out";
    EXPECT_TRUE(make_dirs(out_dir));
    std::vector<CapturedRun> out(folders.size());
    for (std::size_t first = 0; first < folders.size(); first += 8) {
        std::vector<std::pair<std::size_t, ChildProcess>> running;
        for (std::size_t i = first; i < std::min(first + 8, folders.size()); ++i) {
            auto child = ChildProcess::start(quote_argument(wine_path(QV_UPDATER_EXE)) + u" --check-folder " +
                                                 quote_argument(folders[i]),
                                             out_dir + u"\\" + utf8_to_utf16_lossy(std::to_string(i)) + u".txt");
            if (child) running.emplace_back(i, std::move(*child));
        }
        for (auto& [i, child] : running) {
            out[i].exit_code = child.wait(30000).value_or(999);
            out[i].out = read_file(out_dir + u"\\" + utf8_to_utf16_lossy(std::to_string(i)) + u".txt").value_or("");
        }
    }
    return out;
}

const std::string REFUSED = "The application folder is a drive root or a system folder: ";

// Every folder the system knows, from the known-folder manager and by name,
// is refused by the folder check, and by the other names Wine gives them; a
// folder of an application's own inside them is accepted, but nothing inside
// the Windows folder. The check writes no log.
TEST(SystemFoldersEndToEnd, TheFolderCheckRefusesEveryKnownFolderByEveryName) {
    ASSERT_FALSE(SCRATCH.empty()) << "run by system_folders_e2e.sh only";
    std::vector<std::u16string> folders = registered_folders();
    EXPECT_GE(folders.size(), 40u) << "the known-folder manager gave too few to be its list";
    for (const KNOWNFOLDERID* id :
         {&FOLDERID_LocalAppData, &FOLDERID_LocalAppDataLow, &FOLDERID_ProgramData, &FOLDERID_System,
          &FOLDERID_Pictures, &FOLDERID_Music, &FOLDERID_Videos, &FOLDERID_StartMenu, &FOLDERID_CommonStartMenu,
          &FOLDERID_SavedGames, &FOLDERID_Favorites, &FOLDERID_Contacts, &FOLDERID_Links, &FOLDERID_Fonts,
          &FOLDERID_Downloads, &FOLDERID_Public, &FOLDERID_Windows}) {
        folders.push_back(known_folder(*id));
        EXPECT_FALSE(folders.back().empty());
    }
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_TRUE(n > 0 && n <= MAX_PATH);
    const std::u16string temp_folder(reinterpret_cast<const char16_t*>(temp), n - 1);
    folders.push_back(temp_folder);
    folders.insert(folders.end(), {HOME, HOME + u"\\Documents", HOME + u"\\Desktop", u"P:\\AppData", u"P:\\",
                                   u"\\\\server\\share", u"X:\\"});
    const std::set<std::u16string> temp_before = entries(temp_folder);

    std::set<std::u16string> seen;
    std::vector<std::u16string> distinct;
    for (const std::u16string& folder : folders)
        if (!folder.empty() && seen.insert(upper(folder)).second) distinct.push_back(folder);
    const std::vector<CapturedRun> runs = check_folders(distinct);
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        EXPECT_EQ(runs[i].exit_code, 3u) << utf16_to_utf8_lossy(distinct[i]);
        EXPECT_EQ(runs[i].out, REFUSED + utf16_to_utf8_lossy(distinct[i]) + "\n");
    }
    const std::pair<std::u16string, bool> inside[] = {
        {known_folder(FOLDERID_ProgramFiles) + u"\\Quorvane", true},
        {known_folder(FOLDERID_LocalAppData) + u"\\Programs\\Quorvane", true},
        {known_folder(FOLDERID_SavedGames) + u"\\Quorvane", true},
        {temp_folder + u"\\is-1.tmp", true},
        {HOME + u"\\Documents\\Quorvane", true},
        {u"P:\\AppData\\Local\\Quorvane", true},
        {known_folder(FOLDERID_Fonts) + u"\\Quorvane", false},
        {known_folder(FOLDERID_Windows) + u"\\Temp\\Quorvane", false},
    };
    for (const auto& [folder, accepted] : inside) {
        CapturedRun r = check_folder(folder);
        EXPECT_EQ(r.exit_code, accepted ? 0u : 3u) << utf16_to_utf8_lossy(folder) << ": " << r.out;
        EXPECT_EQ(r.out, accepted ? "" : REFUSED + utf16_to_utf8_lossy(folder) + "\n");
    }
    EXPECT_EQ(entries(temp_folder), temp_before) << "the check wrote into the temporary folder";
}

// A leftover update folder is removed with all it holds, nothing beside it;
// an update folder or uninstall log that is a Unix link is refused and its
// target stays whole (the script checks the targets too).
TEST(SystemFoldersEndToEnd, TheFolderCheckRemovesALeftoverUpdateFolderButNoLink) {
    ASSERT_FALSE(SCRATCH.empty()) << "run by system_folders_e2e.sh only";
    ScopedTempDir dir;
    const std::u16string app = dir / u"App";
    ASSERT_TRUE(make_dirs(app + u"\\_\\lib"));
    ASSERT_TRUE(write_file(app + u"\\Quorvane.exe", "the application"));
    ASSERT_TRUE(write_file(app + u"\\_\\Quorvane.exe", "the new version"));
    ASSERT_TRUE(write_file(app + u"\\_\\lib\\x.dll", "a library"));
    CapturedRun r = check_folder(app);
    EXPECT_EQ(r.exit_code, 0u) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(entries(app), (std::set<std::u16string>{u"Quorvane.exe"}));
    EXPECT_EQ(read_file(app + u"\\Quorvane.exe"), "the application");

    const std::pair<std::u16string, std::u16string> linked[] = {
        {u"C:\\linked-update\\app", u"C:\\linked-update\\app\\_"},
        {u"C:\\linked-log\\app", u"C:\\linked-log\\app\\unins000.dat"},
        {u"C:\\linked-record\\app", u"C:\\linked-record\\app\\unins-owner.txt"},
    };
    for (const auto& [folder, link] : linked) {
        CapturedRun refused = check_folder(folder);
        EXPECT_EQ(refused.exit_code, 3u) << utf16_to_utf8_lossy(folder);
        EXPECT_EQ(refused.out, "The application folder's entry is a link: " + utf16_to_utf8_lossy(link) + "\n");
    }
    EXPECT_EQ(read_file(SCRATCH + u"\\link-target\\inner\\keep.txt"), "outside\n");
    EXPECT_EQ(read_file(SCRATCH + u"\\link-target\\file.txt"), "outside\n");
}

} // namespace
