// The system's own list of its folders, on its own: the known-folder
// manager's register gives most of them again, so a folder missing from the
// list would go unseen wherever the register answers (the folder check
// refuses it all the same) and be updated where the register fails.
#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>

#include "base/text.h"
#include "update/protected_folder_sources.h"

namespace {

// Gives an empty string when the system has no path for the folder. KF_FLAG_DONT_VERIFY yields the
// path even if the folder does not exist, so the test does not depend on what the machine has
// created.
std::u16string known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::u16string out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        out = reinterpret_cast<const char16_t*>(path);
    // The buffer is the caller's to free whether or not the call succeeded, and CoTaskMemFree
    // accepts null. The text has been copied by then.
    CoTaskMemFree(path);
    return out;
}

// GetTempPathW returns the length without the terminator, and 0 on failure, which gives an empty
// string. The path it gives ends in a backslash.
std::u16string temp_folder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

TEST(ProtectedFolderSources, TheListNamesEveryFolderOfTheSystemAndOfTheUser) {
    struct Case {
        const char* name;
        std::u16string path;
    };
    const Case cases[] = {
        {"Windows", known_folder(FOLDERID_Windows)},
        {"System", known_folder(FOLDERID_System)},
        {"SystemX86", known_folder(FOLDERID_SystemX86)},
        {"ProgramFiles", known_folder(FOLDERID_ProgramFiles)},
        {"ProgramFilesX86", known_folder(FOLDERID_ProgramFilesX86)},
        {"ProgramFilesCommon", known_folder(FOLDERID_ProgramFilesCommon)},
        {"ProgramData", known_folder(FOLDERID_ProgramData)},
        {"Public", known_folder(FOLDERID_Public)},
        {"PublicDesktop", known_folder(FOLDERID_PublicDesktop)},
        {"PublicDocuments", known_folder(FOLDERID_PublicDocuments)},
        {"CommonStartMenu", known_folder(FOLDERID_CommonStartMenu)},
        {"CommonPrograms", known_folder(FOLDERID_CommonPrograms)},
        {"CommonStartup", known_folder(FOLDERID_CommonStartup)},
        {"Profile", known_folder(FOLDERID_Profile)},
        {"Desktop", known_folder(FOLDERID_Desktop)},
        {"Documents", known_folder(FOLDERID_Documents)},
        {"Downloads", known_folder(FOLDERID_Downloads)},
        {"Pictures", known_folder(FOLDERID_Pictures)},
        {"Music", known_folder(FOLDERID_Music)},
        {"Videos", known_folder(FOLDERID_Videos)},
        {"RoamingAppData", known_folder(FOLDERID_RoamingAppData)},
        {"LocalAppData", known_folder(FOLDERID_LocalAppData)},
        {"StartMenu", known_folder(FOLDERID_StartMenu)},
        {"Programs", known_folder(FOLDERID_Programs)},
        {"Startup", known_folder(FOLDERID_Startup)},
        {"Temp", temp_folder()},
    };
    // Asks listed_folders() alone; the gathered result would also hold the registered folders and
    // hide a gap.
    const std::vector<std::u16string> listed = protected_folder_sources()->listed_folders();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty path means that the expectation itself is missing, so the test stops there.
        ASSERT_FALSE(c.path.empty()) << "the system gives no path for it";
        // The match is exact, letter case and closing backslash included: Temp has to be listed
        // just as GetTempPathW spells it.
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.path), listed.end()) << utf16_to_utf8_lossy(c.path);
    }
}

} // namespace
