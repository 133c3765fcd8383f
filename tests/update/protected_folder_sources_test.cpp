// The protected folders gathered from their sources, through a fake
// system: every folder of every source is refused by every name the system
// gives it, and a folder of an application's own inside each stays allowed
// (but nothing inside the Windows folder). Each folder of the fake is a case
// of the table, so that a source or a folder left out fails it.
#include <gtest/gtest.h>

#include <map>

#include "base/text.h"
#include "update/protected_folder_sources.h"

namespace {

// A Windows with one user "me" whose known-folder manager also gives what
// Wine's does not (the per-user Program Files, OneDrive), run under Wine with
// the Documents linked into the Unix home and the profile mapped to P:.
struct FakeSystem final : ProtectedFolderSources {
    std::vector<std::u16string> registered_folders() override {
        return {u"C:\\Users\\me\\Saved Games", u"C:\\Users\\me\\Favorites", u"C:\\Users\\me\\Contacts",
                u"C:\\Users\\me\\Links", u"C:\\Windows\\Fonts", u"C:\\Users\\me\\AppData\\Local\\Programs",
                u"C:\\Users\\me\\OneDrive", u"C:\\Users\\me\\Pictures", u"C:\\Users\\me\\Music",
                u"C:\\Users\\me\\Videos", u"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
                u"C:\\Users\\me\\AppData\\LocalLow", u"C:\\ProgramData", u"C:\\Windows\\System32",
                u"C:\\Users\\Public", u"C:\\Users\\me\\Documents", u"C:\\Users\\me\\AppData\\Roaming"};
    }
    std::vector<std::u16string> listed_folders() override {
        return {u"C:\\Users\\me\\AppData\\Local", u"C:\\Program Files", u"E:\\Common Files",
                u"C:\\Users\\me\\AppData\\Local\\Temp\\"};
    }
    std::vector<std::u16string> profile_parents() override { return {u"C:\\Users", u"D:\\Profiles"}; }
    std::optional<std::u16string> windows_folder() override { return u"C:\\Windows"; }
    std::optional<std::u16string> wine_home() override { return u"\\??\\Z:\\home\\me"; }
    std::vector<std::u16string> other_names(const std::u16string& folder) override {
        const std::map<std::u16string, std::vector<std::u16string>> names{
            {u"C:\\Users\\me\\Documents", {u"\\\\?\\C:\\Users\\me\\Documents", u"\\\\?\\Z:\\home\\me\\Documents"}},
            {u"C:\\Users\\me\\AppData\\Roaming", {u"\\\\?\\P:\\AppData\\Roaming"}},
            {u"C:\\Users", {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Users"}},
            {u"C:\\Windows", {u"\\\\?\\W:\\"}},
        };
        auto it = names.find(folder);
        return it == names.end() ? std::vector<std::u16string>{} : it->second;
    }
};

TEST(ProtectedFolderSources, EveryFolderOfEverySourceIsRefusedByEveryName) {
    FakeSystem fake;
    const ProtectedFolders protected_folders = gather_protected_folders(fake);
    struct Case {
        std::u16string folder;
        bool child_allowed;  // a folder of the application's own inside it
    };
    const Case refused[] = {
        // The known-folder manager's.
        {u"C:\\Users\\me\\Saved Games", true},
        {u"C:\\Users\\me\\Favorites", true},
        {u"C:\\Users\\me\\Contacts", true},
        {u"C:\\Users\\me\\Links", true},
        {u"C:\\Windows\\Fonts", false},
        {u"C:\\Users\\me\\AppData\\Local\\Programs", true},
        {u"C:\\Users\\me\\OneDrive", true},
        {u"C:\\Users\\me\\Pictures", true},
        {u"C:\\Users\\me\\Music", true},
        {u"C:\\Users\\me\\Videos", true},
        {u"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu", true},
        {u"C:\\Users\\me\\AppData\\LocalLow", true},
        {u"C:\\ProgramData", true},
        {u"C:\\Windows\\System32", false},
        {u"C:\\Users\\Public", true},
        {u"C:\\Users\\me\\Documents", true},
        {u"C:\\Users\\me\\AppData\\Roaming", true},
        // The ones asked for by name, the registry's and Temp.
        {u"C:\\Users\\me\\AppData\\Local", true},
        {u"C:\\Program Files", true},
        {u"E:\\Common Files", true},
        {u"C:\\Users\\me\\AppData\\Local\\Temp", true},
        // Their other names, and what holds one.
        {u"Z:\\home\\me\\Documents", true},
        {u"P:\\AppData\\Roaming", true},
        {u"P:\\AppData", true},
        // The Unix home.
        {u"Z:\\home\\me", true},
        {u"z:\\HOME\\me\\", true},
        // Every profile in a profiles folder, by every name of that folder.
        {u"C:\\Users\\someone", true},
        {u"D:\\Profiles\\someone", true},
        {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Users\\someone", true},
        // Everything inside the Windows folder, by every name.
        {u"C:\\Windows", false},
        {u"C:\\Windows\\Temp", false},
        {u"W:\\Temp", false},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(may_be_application_folder(c.folder, protected_folders)) << utf16_to_utf8_lossy(c.folder);
        const std::u16string child = c.folder + (c.folder.ends_with(u'\\') ? u"Quorvane" : u"\\Quorvane");
        EXPECT_EQ(may_be_application_folder(child, protected_folders), c.child_allowed) << utf16_to_utf8_lossy(child);
    }
    // A volume's root by its device name, as any drive root.
    EXPECT_FALSE(may_be_application_folder(u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3", protected_folders));
    EXPECT_TRUE(may_be_application_folder(u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Apps", protected_folders));
    EXPECT_TRUE(may_be_application_folder(u"Z:\\home\\other", protected_folders));
}

} // namespace
