// The installer's check of a folder, on the in-memory file system: the
// update's rule refuses what the update would refuse, an installer-written
// entry that is a link is refused with nothing touched, and a leftover update
// folder is removed, nothing beside it.
#include <gtest/gtest.h>

#include "update/folder_check.h"
#include "update_test_support.h"

namespace {

// Fixed answers in place of the system's, so the outcomes don't depend on the machine running the
// tests. No folder has an identity here, which leaves names as the only way to match a protected
// folder.
const AppFolderCalls APP_FOLDER{
    .protected_folders =
        [] {
            // The lists differ in reach, as the cases below show: Documents is refused but a
            // folder inside it is accepted, while C:\Windows\Temp\App is refused for lying beneath
            // C:\Windows.
            return ProtectedFolders{{u"C:\\Users\\me\\Documents"}, {u"C:\\Users"}, {u"C:\\Windows"}};
        },
    .resolved_names = [](const std::u16string& folder) -> std::vector<std::u16string> {
        if (folder == u"C:\\Docs") return {u"\\\\?\\C:\\Users\\me\\Documents"};
        return {};
    },
    .identity = [](const std::u16string&) -> std::optional<FolderIdentity> { return std::nullopt; },
};

// An installed application with no update folder, plus C:\Outside, which serves as the target of
// planted links. Each instance has its own file system and call log, so cases can't affect one
// another.
struct Installation {
    FakeFileSystem fs;
    Installation() {
        fs.add_folder(u"C:\\App");
        fs.add_file(u"C:\\App\\Quorvane.exe");
        fs.add_file(u"C:\\App\\unins000.dat");
        fs.add_folder(u"C:\\App\\tools");
        fs.add_folder(u"C:\\Outside");
        fs.add_folder(u"C:\\Outside\\inner");
        fs.add_file(u"C:\\Outside\\inner\\a.txt");
        fs.add_file(u"C:\\Outside\\f.txt");
    }
};

TEST(FolderCheck, AFolderTheUpdateWouldRefuseIsRefusedByTheSameRule) {
    const std::string system = "The application folder is a drive root or a system folder: ";
    // The reason quotes the folder as the caller gave it: C:\Docs is reported under that name, not
    // as the Documents folder it resolves to.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"C:\\", system + "C:\\"},
        {u"\\\\server\\share", system + "\\\\server\\share"},
        {u"C:\\Users\\me\\Documents", system + "C:\\Users\\me\\Documents"},
        {u"C:\\Users\\me", system + "C:\\Users\\me"},
        {u"C:\\Windows\\Temp\\App", system + "C:\\Windows\\Temp\\App"},
        {u"C:\\Docs", system + "C:\\Docs"},
        {u"App", "The folder needs to be absolute. Instead got: App"},
        {u"C:\\App\\Quorvane.exe", "The application folder is a file: C:\\App\\Quorvane.exe"},
    };
    for (const auto& [folder, reason] : cases) {
        Installation i;
        auto checked = check_folder_for_install(folder, APP_FOLDER, i.fs);
        ASSERT_FALSE(checked) << utf16_to_utf8_lossy(folder);
        EXPECT_EQ(checked.error().text(), reason);
        // The refusal has to come before any call that the fake file system logs.
        EXPECT_TRUE(i.fs.calls.empty()) << utf16_to_utf8_lossy(folder);
    }
    Installation i;
    EXPECT_TRUE(check_folder_for_install(u"C:\\New\\App", APP_FOLDER, i.fs)) << "a folder yet to be made";
    // Guards against a rule that is too strict: being inside Documents, or somewhere below
    // C:\Users, is no ground for refusal.
    EXPECT_TRUE(check_folder_for_install(u"C:\\Users\\me\\Documents\\App", APP_FOLDER, i.fs));
    EXPECT_TRUE(check_folder_for_install(u"C:\\App", APP_FOLDER, i.fs));
    EXPECT_TRUE(i.fs.calls.empty());
}

TEST(FolderCheck, AnInstallerWrittenEntryThatIsALinkIsRefusedAndNothingIsTouched) {
    struct Case {
        std::string name;
        // Runs on a finished Installation, so a case whose entry already exists there must remove
        // it before planting the link.
        std::function<void(FakeFileSystem&)> plant;
        std::string reason;
    };
    const Case cases[] = {
        {"_ a link the system knows", [](FakeFileSystem& fs) { fs.add_link(u"C:\\App\\_", true); },
         "The application folder's entry is a link: C:\\App\\_"},
        {"_ a Unix link to a folder",
         [](FakeFileSystem& fs) { fs.add_unix_link(u"C:\\App\\_", u"C:\\Outside\\inner"); },
         "The application folder's entry is a link: C:\\App\\_"},
        {"unins000.dat a Unix link to a file",
         [](FakeFileSystem& fs) {
             fs.delete_file(u"C:\\App\\unins000.dat");
             fs.add_unix_link(u"C:\\App\\unins000.dat", u"C:\\Outside\\f.txt");
         },
         "The application folder's entry is a link: C:\\App\\unins000.dat"},
        {"the ownership record a Unix link to a file",
         [](FakeFileSystem& fs) { fs.add_unix_link(u"C:\\App\\unins-owner.txt", u"C:\\Outside\\f.txt"); },
         "The application folder's entry is a link: C:\\App\\unins-owner.txt"},
        {"tools a Unix link to a folder",
         [](FakeFileSystem& fs) {
             // The fixture's tools folder is empty, so removing the directory alone frees the
             // name.
             fs.remove_directory(u"C:\\App\\tools");
             fs.add_unix_link(u"C:\\App\\tools", u"C:\\Outside\\inner");
         },
         "The application folder's entry is a link: C:\\App\\tools"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation i;
        c.plant(i.fs);
        // Planting may itself delete or remove entries. Clearing the log leaves only the check's
        // own calls for the loop below.
        i.fs.calls.clear();
        auto checked = check_folder_for_install(u"C:\\App", APP_FOLDER, i.fs);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().text(), c.reason);
        // Calls that merely read are allowed; only those that would change the disk fail the test.
        for (const std::string& call : i.fs.calls)
            EXPECT_FALSE(call.starts_with("delete") || call.starts_with("rmdir") || call.starts_with("move")) << call;
        // Catches a removal that went through the link: following C:\App\_ into C:\Outside\inner,
        // for example, would lose a.txt.
        EXPECT_EQ(i.fs.tree(u"C:\\Outside"),
                  (std::vector<std::u16string>{u"f.txt", u"inner\\", u"inner\\a.txt"}));
    }
}

TEST(FolderCheck, ALeftoverUpdateFolderIsRemovedAndNothingBesideIt) {
    Installation i;
    i.fs.add_folder(u"C:\\App\\_");
    // Has the same file name as the installed program, so the tree below also shows that only the
    // leftover copy goes.
    i.fs.add_file(u"C:\\App\\_\\Quorvane.exe");
    i.fs.add_folder(u"C:\\App\\_\\lib");
    i.fs.add_file(u"C:\\App\\_\\lib\\x.dll");
    ASSERT_TRUE(check_folder_for_install(u"C:\\App", APP_FOLDER, i.fs));
    EXPECT_EQ(i.fs.tree(u"C:\\App"), (std::vector<std::u16string>{u"Quorvane.exe", u"tools\\", u"unins000.dat"}));

    // What cannot be removed refuses the folder, with the system's reason.
    Installation held;
    held.fs.add_folder(u"C:\\App\\_");
    held.fs.add_file(u"C:\\App\\_\\Quorvane.exe");
    // The failure sits on a file inside the folder, yet the expected message names the update
    // folder itself.
    held.fs.failing_removals.emplace(u"C:\\App\\_\\Quorvane.exe", ACCESS_DENIED);
    auto checked = check_folder_for_install(u"C:\\App", APP_FOLDER, held.fs);
    ASSERT_FALSE(checked);
    // Only the beginning is compared, since the system's own text follows the colon.
    EXPECT_TRUE(checked.error().text().starts_with(
        "Could not remove the update folder of an interrupted update C:\\App\\_: "))
        << checked.error().text();
}

} // namespace
