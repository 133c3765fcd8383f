// Which folders an update may empty, judged from a list of the protected
// folders as the system compares paths, and the paths it compares.
#include <gtest/gtest.h>

#include "base/text.h"
#include "update/app_folder_rule.h"

namespace {

// The folders a Windows with one user "me" names.
const ProtectedFolders WINDOWS{
    {u"C:\\Windows", u"C:\\Windows\\system32", u"C:\\Windows\\SysWOW64", u"C:\\Program Files",
     u"C:\\Program Files (x86)", u"C:\\Program Files\\Common Files", u"C:\\Program Files (x86)\\Common Files",
     u"C:\\ProgramData", u"C:\\Users\\Public", u"C:\\Users\\Public\\Desktop", u"C:\\Users\\me",
     u"C:\\Users\\me\\Desktop", u"C:\\Users\\me\\Documents", u"D:\\Downloads", u"C:\\Users\\me\\AppData\\Roaming",
     u"C:\\Users\\me\\AppData\\Local", u"C:\\Users\\me\\AppData\\LocalLow",
     u"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
     u"C:\\Users\\me\\AppData\\Local\\Temp\\",
     u"C:\\Users\\me\\\u0420\u0430\u0431\u043E\u0447\u0438\u0439 \u0441\u0442\u043E\u043B",
     // What the system could not name well is no reason to refuse everything.
     u"", u"C:", u"relative\\folder"},
    {u"C:\\Users"},
    {u"C:\\Windows"}};

TEST(ApplicationFolder, OnlyAFolderOfItsOwnMayBeEmptied) {
    struct Case {
        std::u16string folder;
        bool allowed;
    };
    const Case cases[] = {
        // Folders an installer gives an application.
        {u"C:\\Program Files\\Quorvane", true},
        {u"C:\\Program Files (x86)\\Quorvane", true},
        {u"C:\\Users\\me\\AppData\\Local\\Programs\\Quorvane", true},
        {u"C:\\Users\\me\\Desktop\\Quorvane", true},
        {u"C:\\Users\\me\\AppData\\Local\\Temp\\is-ABC.tmp", true},
        {u"D:\\Apps\\Quorvane", true},
        {u"D:\\Downloads\\Quorvane", true},
        {u"\\\\server\\share\\Quorvane", true},
        {u"C:\\Users\\me\\Desktopper", true},
        // Roots.
        {u"C:\\", false},
        {u"F:\\", false},
        {u"f:/", false},
        {u"\\\\?\\F:\\", false},
        {u"\\\\.\\F:\\", false},
        {u"\\\\server\\share", false},
        {u"\\\\server\\share\\", false},
        {u"\\\\?\\UNC\\server\\share\\", false},
        {u"\\\\?\\Volume{0f6f4a12-0000-0000-0000-100000000000}\\", false},
        {u"D:\\Apps\\..", false},
        // The system's folders and the user's, in every spelling the system reads as them.
        {u"C:\\Windows", false},
        {u"c:\\WINDOWS\\", false},
        {u"C:/Windows/System32", false},
        {u"\\\\?\\C:\\Windows\\System32", false},
        {u"\\\\.\\C:\\Windows", false},
        {u"C:\\Windows\\System32\\..", false},
        {u"C:\\Windows.\\", false},
        {u"C:\\Program Files. ", false},
        {u"C:\\Program Files\\Common Files", false},
        {u"C:\\Program Files (x86)", false},
        {u"C:\\ProgramData", false},
        {u"C:\\Users\\me\\Desktop", false},
        {u"C:\\USERS\\ME\\DOCUMENTS", false},
        {u"d:\\downloads", false},
        {u"C:\\Users\\me\\AppData\\LocalLow", false},
        {u"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu", false},
        {u"C:\\Users\\me\\AppData\\Local\\Temp", false},
        {u"c:\\users\\ME\\\u0440\u0430\u0431\u043E\u0447\u0438\u0439 \u0441\u0442\u043E\u043B", false},
        // Everything inside the Windows folder.
        {u"C:\\Windows\\Temp\\Quorvane", false},
        {u"c:\\windows\\Fonts\\Quorvane\\", false},
        {u"\\\\?\\C:\\Windows\\a\\b\\c", false},
        {u"C:\\Windowsill\\Quorvane", true},
        // Folders that hold one of them.
        {u"C:\\Users\\me\\AppData", false},
        {u"C:\\Users\\me\\AppData\\Roaming\\Microsoft", false},
        {u"C:\\Users", false},
        // Every profile in the users folder, also of users the list does not name.
        {u"C:\\Users\\someone", false},
        {u"C:\\Users\\Default", false},
        {u"C:\\Users\\Public", false},
        {u"C:\\Users\\someone\\Quorvane", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(may_be_application_folder(c.folder, WINDOWS), c.allowed) << utf16_to_utf8_lossy(c.folder);

    // With a verbatim path the system drops no dots: "C:\Windows." is another folder then.
    EXPECT_TRUE(may_be_application_folder(u"\\\\?\\C:\\Windows.", WINDOWS));
    // With no list at all, roots are still refused.
    EXPECT_FALSE(may_be_application_folder(u"E:\\", {}));
    EXPECT_TRUE(may_be_application_folder(u"C:\\Windows", {}));
}

TEST(ApplicationFolder, OneFolderHasOneComparablePath) {
    const std::u16string spellings[] = {
        u"C:\\Program Files\\Quorvane", u"c:\\program files\\QUORVANE\\", u"C:/Program Files/Quorvane",
        u"\\\\?\\C:\\Program Files\\Quorvane", u"C:\\Program Files\\.\\x\\..\\Quorvane",
        u"C:\\Program Files.\\Quorvane. ", u"\\\\.\\C:\\Program Files\\Quorvane",
    };
    for (const auto& s : spellings)
        EXPECT_EQ(utf16_to_utf8_lossy(comparable_path(s)), "\\\\?\\C:\\PROGRAM FILES\\QUORVANE")
            << utf16_to_utf8_lossy(s);
    EXPECT_EQ(utf16_to_utf8_lossy(comparable_path(u"\\\\Server\\Share\\App")), "\\\\?\\UNC\\SERVER\\SHARE\\APP");
    EXPECT_EQ(utf16_to_utf8_lossy(comparable_path(u"\\\\?\\unc\\server\\share\\App")),
              utf16_to_utf8_lossy(comparable_path(u"\\\\?\\UNC\\server\\share\\app")));
    EXPECT_EQ(utf16_to_utf8_lossy(comparable_path(u"f:/")), "\\\\?\\F:\\");
}

TEST(ApplicationFolder, TheNameOfAnOpenFolderAsAPath) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"\\??\\Z:\\home\\me\\Documents", "\\\\?\\Z:\\home\\me\\Documents"},
        {u"\\??\\P:\\", "\\\\?\\P:\\"},
        {u"\\DosDevices\\C:\\x", "\\\\?\\C:\\x"},
        {u"\\Device\\Mup\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x"},
        {u"\\device\\mup\\server\\share", "\\\\?\\UNC\\server\\share"},
        {u"\\Device\\HarddiskVolume3\\Users", "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\Users"},
        {u"C:\\plain", "C:\\plain"},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(utf16_to_utf8_lossy(path_of_object_name(name)), path) << utf16_to_utf8_lossy(name);
    // A share's root, however the system named it, is refused as a root.
    EXPECT_FALSE(may_be_application_folder(path_of_object_name(u"\\Device\\Mup\\server\\share"), {}));
    EXPECT_FALSE(may_be_application_folder(path_of_object_name(u"\\Device\\HarddiskVolume3\\"), {}));
}

} // namespace
