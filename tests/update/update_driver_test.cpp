// The update mode's driver with its system replaced: the argument checks come
// before anything else, the steps run in order, and every failure ends in one
// Error record and the failure report.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <set>

#include "base/os_error.h"
#include "update/update_driver.h"
#include "update_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Stands in for the system behind the driver. Its functions note most calls as text in `calls`, in
// the order they come, and answer from the other fields, so a test sets the fields, runs
// drive_update and compares the list. A default Recorder lets an update of an ordinary folder
// succeed.
struct Recorder {
    std::vector<std::string> calls;
    // An error that is not set means that the step succeeds.
    std::optional<Error> kill_error, window_error, update_error;
    // Answers for every path that is neither in `folders` nor below "_", whatever its name.
    bool code_path_exists = true;
    std::set<std::string> folders;           // the paths that exist as folders
    std::set<std::string> in_update_folder;  // the paths below "_" that exist
    std::map<std::string, std::vector<std::u16string>> resolved;  // folders that the system names otherwise
    std::map<std::string, FolderIdentity> identities;
    // There are three answers: true for a lock taken, false for one that another updater holds,
    // and an error when it could not be asked for.
    Result<bool> lock_taken = true;
    // C:\Users stands in a list of its own: the tests below expect it and C:\Users\someone to be
    // refused, though the latter is listed nowhere, while a folder deeper down such as
    // C:\Users\me\Desktop\Q passes.
    ProtectedFolders protected_folders{
        {u"C:\\Windows", u"C:\\Windows\\System32", u"C:\\Program Files", u"C:\\ProgramData",
         u"C:\\Users\\me", u"C:\\Users\\me\\Desktop", u"C:\\Users\\me\\Documents",
         u"C:\\Users\\me\\AppData\\Local\\Temp\\"},
        {u"C:\\Users"},
    {u"C:\\Windows"}};

    // The functions keep a pointer to this Recorder, so it must outlive them and stay in place.
    // They read the fields when called, so a field set after this call still counts.
    // show_in_use_report stays unset, and a test that wants it adds it.
    DriverCalls driver_calls() {
        return {
            .attributes = [this](const std::u16string& p) -> Result<std::uint32_t> {
                calls.push_back("attributes " + utf16_to_utf8_lossy(p));
                // Folders are looked up before the "_" rule, so that a path below "_" can be a
                // folder as well. 0x10 is the directory attribute, 0x20 that of an ordinary file.
                if (folders.count(utf16_to_utf8_lossy(p))) return 0x10u;
                if (utf16_to_utf8_lossy(p).find("\\_\\") != std::string::npos)
                    return in_update_folder.count(utf16_to_utf8_lossy(p)) ? Result<std::uint32_t>(0x20u)
                                                                          : fail(NOT_FOUND);
                if (!code_path_exists) return fail(NOT_FOUND);
                return 0x20u;
            },
            .app_folder =
                {
                    .protected_folders = [this] { return protected_folders; },
                    .resolved_names = [this](const std::u16string& p) -> std::vector<std::u16string> {
                        calls.push_back("resolve " + utf16_to_utf8_lossy(p));
                        if (auto it = resolved.find(utf16_to_utf8_lossy(p)); it != resolved.end()) return it->second;
                        return {};
                    },
                    .identity = [this](const std::u16string& p) -> std::optional<FolderIdentity> {
                        // Unlike the other questions this one leaves no entry in `calls`; the
                        // tests that list or index the calls rely on that.
                        if (auto it = identities.find(utf16_to_utf8_lossy(p)); it != identities.end())
                            return it->second;
                        return std::nullopt;
                    },
                },
            .lock_update = [this](const std::u16string& name) -> Result<bool> {
                calls.push_back("lock " + utf16_to_utf8_lossy(name));
                return lock_taken;
            },
            .wait_and_kill_processes = [this](const Log& log, const std::u16string& p) -> Result<void> {
                calls.push_back("wait_and_kill " + utf16_to_utf8_lossy(p));
                // This marks in the log where the real step would write its records. It comes
                // before the failure, so a failed run shows it too.
                log.info("process records");
                if (kill_error) return fail(*kill_error);
                return {};
            },
            .kill_conflicting_processes = [this](const Log&, const std::u16string& p) -> Result<void> {
                calls.push_back("kill " + utf16_to_utf8_lossy(p));
                return {};
            },
            .start_progress_window = [this](bool hidden) -> Result<std::uint32_t> {
                calls.push_back(hidden ? "window hidden" : "window shown");
                if (window_error) return fail(*window_error);
                // The driver has to hand this number back when it closes the window, which the
                // tests see as "close window 42".
                return 42u;
            },
            .close_progress_window =
                [this](std::uint32_t id) { calls.push_back("close window " + std::to_string(id)); },
            .do_update = [this](const Log& log, const std::u16string& p) -> Result<void> {
                calls.push_back("do_update " + utf16_to_utf8_lossy(p));
                log.info("update records");
                if (update_error) return fail(*update_error);
                return {};
            },
            .show_failure_report = [this](const std::string& f) { calls.push_back("report " + f); },
        };
    }
};

// The list is laid out like a command line, with the program's own path first. Neither value is
// checked here, so tests can pass wrong ones.
std::vector<std::u16string> args(std::u16string code, std::u16string silent) {
    return {u"C:\\Temp\\quorvane-updater.exe", std::move(code), std::move(silent)};
}

// The driver gets the log and its path separately; the tests find this path again in the report.
const std::u16string LOG_PATH = u"C:\\Users\\u\\Temp\\quorvane-updater-1555406814.log";

// The call that takes the update lock of `folder`.
std::string lock_of(const std::u16string& folder) { return "lock " + utf16_to_utf8_lossy(update_lock_name(folder)); }

// Both lists are compared whole, so a step that is added, left out or moved fails the test. The
// folder is checked before it is locked and locked before the processes are waited for, the window
// opens when they are gone, and it closes after the update.
TEST(DriveUpdate, SuccessfulRunInOrder) {
    for (bool silent : {false, true}) {
        CapturedLog log;
        Recorder r;
        EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(u"C:\\Q\\Quorvane.exe", silent ? u"true" : u"false"),
                               r.driver_calls()),
                  0);
        std::string flag = silent ? "true" : "false";
        // The code path alone gives the other names: for C:\Q\Quorvane.exe the folder C:\Q is
        // resolved and locked, and the helper is looked for in C:\Q\resources\extbin.
        EXPECT_EQ(r.calls, (Lines{"attributes C:\\Q\\Quorvane.exe", "resolve C:\\Q", lock_of(u"C:\\Q"),
                                  "wait_and_kill C:\\Q\\Quorvane.exe", "kill C:\\Q\\resources\\extbin\\adb.exe",
                                  silent ? "window hidden" : "window shown", "do_update C:\\Q\\Quorvane.exe",
                                  "close window 42"}));
        // The version record comes after those of the processes, so a log that ends before it
        // belongs to a run that never reached the window or the update.
        EXPECT_EQ(log.lines(), (Lines{"INFO Starting: C:\\Q\\Quorvane.exe, " + flag, "INFO process records",
                                      "INFO Quorvane Updater v0.7.1", "INFO Starting update, silent = " + flag,
                                      "INFO update records", "INFO Update was successful!"}));
    }
}

TEST(DriveUpdate, AFourthArgumentChangesNothing) {
    CapturedLog log;
    Recorder r;
    auto four = args(u"C:\\Q\\Quorvane.exe", u"true");
    // The program's path counts as the first argument, so this is the one behind the silent flag.
    // As the silent flag itself "bogus" would be refused.
    four.push_back(u"bogus");
    EXPECT_EQ(drive_update(log.log(), LOG_PATH, four, r.driver_calls()), 0);
    EXPECT_EQ(r.calls, (Lines{"attributes C:\\Q\\Quorvane.exe", "resolve C:\\Q", lock_of(u"C:\\Q"),
                              "wait_and_kill C:\\Q\\Quorvane.exe", "kill C:\\Q\\resources\\extbin\\adb.exe",
                              "window hidden", "do_update C:\\Q\\Quorvane.exe", "close window 42"}));
    EXPECT_EQ(log.lines().front(), "INFO Starting: C:\\Q\\Quorvane.exe, true");
}

TEST(DriveUpdate, BadArgumentsStopBeforeAnythingIsTouched) {
    struct Case {
        std::u16string code, silent;
        bool exists;
        std::string error;
    };
    // Rows with more than one fault fix the order of the checks: absolute path, then existence,
    // then the silent flag. "\Q\Quorvane.exe" is also missing and comes with "bogus", yet only the
    // first fault is reported. "C:Quorvane.exe" names a drive but depends on its current folder,
    // so it is not absolute. The flag is compared exactly, with its case and spaces.
    const Case cases[] = {
        {u"Quorvane.exe", u"false", true, "Bad arguments: Code path needs to be absolute. Instead got: Quorvane.exe"},
        {u"C:Quorvane.exe", u"false", true,
         "Bad arguments: Code path needs to be absolute. Instead got: C:Quorvane.exe"},
        {u"\\Q\\Quorvane.exe", u"bogus", false,
         "Bad arguments: Code path needs to be absolute. Instead got: \\Q\\Quorvane.exe"},
        {u"", u"false", true, "Bad arguments: Code path needs to be absolute. Instead got: "},
        {u"C:\\Q\\Missing.exe", u"bogus", false,
         "Bad arguments: Code path doesn't seem to exist: C:\\Q\\Missing.exe"},
        {u"C:\\Q\\Quorvane.exe", u"True", true, "Bad arguments: Silent needs to be true or false. Instead got: True"},
        {u"C:\\Q\\Quorvane.exe", u"TRUE", true, "Bad arguments: Silent needs to be true or false. Instead got: TRUE"},
        {u"C:\\Q\\Quorvane.exe", u"1", true, "Bad arguments: Silent needs to be true or false. Instead got: 1"},
        {u"C:\\Q\\Quorvane.exe", u" true", true,
         "Bad arguments: Silent needs to be true or false. Instead got:  true"},
        {u"C:\\Q\\Quorvane.exe", u"", true, "Bad arguments: Silent needs to be true or false. Instead got: "},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        Recorder r;
        r.code_path_exists = c.exists;
        EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(c.code, c.silent), r.driver_calls()), 1);
        // The arguments are logged as given before they are checked, so a refused run still shows
        // what it was started with.
        EXPECT_EQ(log.lines(),
                  (Lines{"INFO Starting: " + utf16_to_utf8_lossy(c.code) + ", " + utf16_to_utf8_lossy(c.silent),
                         "ERRO " + c.error}));
        // back() on an empty list is undefined, so the test stops here if nothing was called.
        ASSERT_FALSE(r.calls.empty());
        EXPECT_EQ(r.calls.back(), "report " + utf16_to_utf8_lossy(LOG_PATH));
        // Asking for attributes and resolving names change nothing; a lock, a window or a process
        // call here would mean that a check came too late.
        for (const auto& call : r.calls)
            EXPECT_TRUE(call.starts_with("attributes") || call.starts_with("resolve") || call.starts_with("report"))
                << call;
    }
}

// An update interrupted while the old installation was being deleted can
// leave the application's file only in "_": run again, that passes the check
// (and says so), while a missing file that "_" does not hold is refused.
TEST(DriveUpdate, MissingCodePathPassesOnlyWhenTheUpdateFolderHoldsIt) {
    struct Case {
        std::string name;
        std::u16string code;
        std::set<std::string> in_update_folder, folders;
        bool passes;
    };
    // Only a file with the code path's own name directly in "_" counts. In the last row the name
    // exists there but has the directory attribute, so it cannot be the application's file.
    const Case cases[] = {
        {"held by the update folder", u"C:\\Q\\Quorvane.exe", {"C:\\Q\\_\\Quorvane.exe"}, {}, true},
        {"the update folder holds another name", u"C:\\Q\\Quorvane.exe", {"C:\\Q\\_\\Other.exe"}, {}, false},
        {"no update folder", u"C:\\Q\\Quorvane.exe", {}, {}, false},
        {"only deeper in the update folder", u"C:\\Q\\Quorvane.exe", {"C:\\Q\\_\\bin\\Quorvane.exe"}, {}, false},
        {"a folder of that name in the update folder", u"C:\\Q\\Quorvane.exe", {}, {"C:\\Q\\_\\Quorvane.exe"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        Recorder r;
        // The question about the code path now fails, and the driver asks a second time with "_"
        // put in before the file name: C:\Q\_\Quorvane.exe.
        r.code_path_exists = false;
        r.in_update_folder = c.in_update_folder;
        r.folders = c.folders;
        int rc = drive_update(log.log(), LOG_PATH, args(c.code, u"true"), r.driver_calls());
        Lines lines = log.lines();
        // The lines below index into the list, so a shorter one ends the test here.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "INFO Starting: C:\\Q\\Quorvane.exe, true");
        ASSERT_GE(r.calls.size(), 2u);
        EXPECT_EQ(r.calls[0], "attributes C:\\Q\\Quorvane.exe");
        EXPECT_EQ(r.calls[1], "attributes C:\\Q\\_\\Quorvane.exe");
        if (c.passes) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(lines[1], "INFO Code path doesn't exist, but the update folder holds C:\\Q\\_\\Quorvane.exe: "
                                "finishing an interrupted update");
            EXPECT_EQ(lines.back(), "INFO Update was successful!");
            // Two attribute questions, the resolving and the lock come first, as calls 0 to 3. The
            // step still gets the original code path and not the one in "_", because the update is
            // to put the file back there.
            EXPECT_EQ(r.calls[4], "wait_and_kill C:\\Q\\Quorvane.exe");
            EXPECT_EQ(r.calls.back(), "close window 42");
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(lines, (Lines{"INFO Starting: C:\\Q\\Quorvane.exe, true",
                                    "ERRO Bad arguments: Code path doesn't seem to exist: C:\\Q\\Quorvane.exe"}));
            // The missing file ends the run before the folder is resolved, so the folder check is
            // not reached.
            EXPECT_EQ(r.calls, (Lines{"attributes C:\\Q\\Quorvane.exe", "attributes C:\\Q\\_\\Quorvane.exe",
                                      "report " + utf16_to_utf8_lossy(LOG_PATH)}));
        }
    }

    // A silent flag that is wrong still fails after the accepted code path.
    CapturedLog log;
    // The file in "_" replaces only the check for existence; the flag is checked after it as in
    // any other run.
    Recorder r;
    r.code_path_exists = false;
    r.in_update_folder = {"C:\\Q\\_\\Quorvane.exe"};
    EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(u"C:\\Q\\Quorvane.exe", u"yes"), r.driver_calls()), 1);
    EXPECT_EQ(log.lines().back(), "ERRO Bad arguments: Silent needs to be true or false. Instead got: yes");
}

// The update empties the code path's folder but for a few kept names, so that
// folder must be the application's own: a folder given as the code path, a
// root (holding the code path or as the code path itself), or a folder of
// the system or the user (as given or as the system resolves it) is refused
// before anything is locked, waited for or touched.
TEST(DriveUpdate, ACodePathOutsideAFolderOfTheApplicationsOwnIsRefused) {
    struct Case {
        std::string name;
        std::u16string code;
        std::map<std::string, std::vector<std::u16string>> resolved;
        std::string error;
    };
    const std::string refused = "Bad arguments: The application folder is a drive root or a system folder: ";
    // The message names the folder as it was given, even where a resolved name is what got it
    // refused. One protected name among several is enough: P:\Q resolves to itself and to the
    // Documents. The "\\?\" in front of a resolved name does not hide the match, and neither do
    // other case or forward slashes, as c:/WINDOWS shows.
    const Case cases[] = {
        {"a folder as the code path", u"C:\\Q\\data", {},
         "Bad arguments: Code path is a folder, not a file: C:\\Q\\data"},
        {"a drive root", u"D:\\Quorvane.exe", {}, refused + "D:\\"},
        // A root has no parent: it is refused here, before the folder is used.
        {"a drive root as the code path", u"C:\\", {}, refused + "C:\\"},
        {"a share root as the code path", u"\\\\server\\share\\", {}, refused + "\\\\server\\share\\"},
        {"a share root", u"\\\\server\\share\\Quorvane.exe", {}, refused + "\\\\server\\share\\"},
        {"the Desktop", u"C:\\Users\\me\\Desktop\\Quorvane.exe", {}, refused + "C:\\Users\\me\\Desktop"},
        {"the Windows folder, spelled otherwise", u"c:/WINDOWS/./Quorvane.exe", {}, refused + "c:/WINDOWS"},
        {"another user's profile", u"C:\\Users\\someone\\Quorvane.exe", {}, refused + "C:\\Users\\someone"},
        {"the users folder", u"C:\\Users\\Quorvane.exe", {}, refused + "C:\\Users"},
        {"a link to the Documents", u"C:\\Apps\\Q\\Quorvane.exe",
         {{"C:\\Apps\\Q", {u"\\\\?\\C:\\Users\\me\\Documents"}}}, refused + "C:\\Apps\\Q"},
        {"the Documents by its second name", u"P:\\Q\\Quorvane.exe",
         {{"P:\\Q", {u"\\\\?\\P:\\Q", u"\\\\?\\C:\\Users\\me\\Documents"}}}, refused + "P:\\Q"},
        {"what holds the profile by another name", u"P:\\Q\\Quorvane.exe",
         {{"P:\\Q", {u"\\\\?\\P:\\Q", u"\\\\?\\C:\\Users\\me"}}}, refused + "P:\\Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        Recorder r;
        r.resolved = c.resolved;
        // The row's name decides this: only the first one starts with "a folder", and its code
        // path then answers with the directory attribute. Renaming that row, or starting another
        // one this way, changes what is tested.
        if (c.name.starts_with("a folder")) r.folders = {utf16_to_utf8_lossy(c.code)};
        EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(c.code, u"true"), r.driver_calls()), 1);
        EXPECT_EQ(log.lines(), (Lines{"INFO Starting: " + utf16_to_utf8_lossy(c.code) + ", true", "ERRO " + c.error}));
        EXPECT_EQ(r.calls.back(), "report " + utf16_to_utf8_lossy(LOG_PATH));
        // A refusal may only have asked questions; the lock and everything after it would show up
        // here.
        for (const auto& call : r.calls)
            EXPECT_TRUE(call.starts_with("attributes") || call.starts_with("resolve") || call.starts_with("report"))
                << call;
    }

    // Inside those folders an application has a folder of its own.
    for (std::u16string code :
         {u"C:\\Users\\me\\Desktop\\Q\\Quorvane.exe", u"C:\\Program Files\\Quorvane\\Quorvane.exe",
          u"C:\\Users\\me\\AppData\\Local\\Temp\\is-1\\Quorvane.exe", u"D:\\Apps\\Quorvane.exe"}) {
        SCOPED_TRACE(utf16_to_utf8_lossy(code));
        CapturedLog log;
        Recorder r;
        EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(code, u"true"), r.driver_calls()), 0);
    }
}

// One update of a folder at a time: a second updater of the folder ends
// before it waits for the application or touches anything, and so does one
// that cannot take the lock; the argument checks all come first.
TEST(DriveUpdate, AnotherUpdateOfTheFolderEndsTheRunBeforeItWaits) {
    struct Case {
        Result<bool> lock;
        std::string error;
    };
    // A lock held elsewhere and a lock that could not be asked for both end the run with code 1,
    // but with different messages, and only the second carries the system's error.
    const Case cases[] = {
        {false, "Another update of this application folder is running: C:\\Q"},
        {fail(ACCESS_DENIED),
         "Could not take the update lock of the application folder C:\\Q: Access is denied. (os error 5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        CapturedLog log;
        Recorder r;
        r.lock_taken = c.lock;
        EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(u"C:\\Q\\Quorvane.exe", u"false"), r.driver_calls()), 1);
        EXPECT_EQ(log.lines(), (Lines{"INFO Starting: C:\\Q\\Quorvane.exe, false", "ERRO " + c.error}));
        // The whole list is compared: after the lock comes nothing but the report, so the running
        // application is neither waited for nor closed.
        EXPECT_EQ(r.calls, (Lines{"attributes C:\\Q\\Quorvane.exe", "resolve C:\\Q", lock_of(u"C:\\Q"),
                                  "report " + utf16_to_utf8_lossy(LOG_PATH)}));
    }

    CapturedLog log;
    Recorder r;
    // The lock would be refused as well, but the wrong flag has to win, and the lock must not even
    // be asked for.
    r.lock_taken = false;
    EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(u"C:\\Q\\Quorvane.exe", u"yes"), r.driver_calls()), 1);
    EXPECT_EQ(log.lines().back(), "ERRO Bad arguments: Silent needs to be true or false. Instead got: yes");
    for (const auto& call : r.calls) EXPECT_FALSE(call.starts_with("lock")) << call;
}

// Every spelling of a folder (a short name, a link, a path too long for the
// system to resolve) must take the same lock, and two folders two locks: it is
// named after the folder's identity, or where the system gives none after the
// folder as the system resolves it, or as given when the system cannot say.
TEST(DriveUpdate, TheLockIsNamedAfterTheFoldersIdentity) {
    // The two identities differ only in the last byte given, so a lock name that left out part of
    // the file id would be the same for both.
    const FolderIdentity one{0x1234, {1, 2, 3}}, other{0x1234, {1, 2, 4}};
    struct Case {
        std::string name;
        std::u16string folder;
        std::map<std::string, std::vector<std::u16string>> resolved;
        std::map<std::string, FolderIdentity> identities;
        std::u16string lock;
    };
    // In the first row the system gives both an identity and a resolved name, and the identity
    // wins. The second row reaches the same lock by another spelling. The fourth has only the
    // resolved name, and the lock is made from it without its "\\?\" in front.
    const Case cases[] = {
        {"the identity", u"C:\\Q", {{"C:\\Q", {u"\\\\?\\C:\\Q"}}}, {{"C:\\Q", one}}, update_lock_name(one)},
        {"the same identity, spelled otherwise", u"Z:\\wine\\drive_c\\Q", {}, {{"Z:\\wine\\drive_c\\Q", one}},
         update_lock_name(one)},
        {"another folder", u"C:\\R", {}, {{"C:\\R", other}}, update_lock_name(other)},
        {"no identity: the resolved name", u"C:\\PROGRA~1\\Q", {{"C:\\PROGRA~1\\Q", {u"\\\\?\\C:\\Program Files\\Q"}}},
         {}, update_lock_name(u"C:\\Program Files\\Q")},
        {"neither: the folder as given", u"C:\\Q", {}, {}, update_lock_name(u"C:\\Q")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        Recorder r;
        r.resolved = c.resolved;
        r.identities = c.identities;
        EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(c.folder + u"\\Quorvane.exe", u"true"), r.driver_calls()), 0);
        ASSERT_GE(r.calls.size(), 3u);
        // The lock is the third call, after the attributes and the resolving. The question about
        // the identity is not noted, so it does not shift the index.
        EXPECT_EQ(r.calls[2], "lock " + utf16_to_utf8_lossy(c.lock));
    }
    // The loop would also pass if every folder got the same lock name; these comparisons rule that
    // out. The second one changes only the number in front of the file id.
    EXPECT_NE(update_lock_name(one), update_lock_name(other));
    EXPECT_NE(update_lock_name(one), update_lock_name(FolderIdentity{0x1235, one.file_id}));
    // A name made from text does not bring two spellings together, which is why the driver prefers
    // the identity and then the resolved name to the folder as given.
    EXPECT_NE(update_lock_name(u"C:\\Program Files\\Q"), update_lock_name(u"C:\\PROGRA~1\\Q"));
}

// Three runs fail at three places: in the update, at the window and at the processes. Each keeps
// the error's text as its last record, and what would have followed is not called.
TEST(DriveUpdate, FailuresAfterTheChecksEndInTheReportAndLeaveTheWindowUp) {
    Recorder r;
    r.update_error = Error::other("Update folder is not a directory");
    CapturedLog log;
    EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(u"C:\\Q\\Quorvane.exe", u"true"), r.driver_calls()), 1);
    EXPECT_EQ(r.calls.back(), "report " + utf16_to_utf8_lossy(LOG_PATH));
    // The window is closed only on success; after a failed update no call closes it.
    for (const auto& call : r.calls) EXPECT_FALSE(call.starts_with("close window")) << call;
    Lines lines = log.lines();
    EXPECT_EQ(lines.back(), "ERRO Update folder is not a directory");

    Recorder w;
    w.window_error = Error::other("Could not receive GUI window handle");
    CapturedLog wlog;
    EXPECT_EQ(drive_update(wlog.log(), LOG_PATH, args(u"C:\\Q\\Quorvane.exe", u"false"), w.driver_calls()), 1);
    EXPECT_EQ(wlog.lines().back(), "ERRO Could not receive GUI window handle");
    // Without a window the update does not start, so the installation is left as it was.
    for (const auto& call : w.calls) EXPECT_FALSE(call.starts_with("do_update")) << call;

    Recorder k;
    k.kill_error = Error::other("Could not get process file name");
    CapturedLog klog;
    EXPECT_EQ(drive_update(klog.log(), LOG_PATH, args(u"C:\\Q\\Quorvane.exe", u"false"), k.driver_calls()), 1);
    // The processes' own record stays in front of the error, and the version record is missing
    // because the run ended before it.
    EXPECT_EQ(klog.lines(), (Lines{"INFO Starting: C:\\Q\\Quorvane.exe, false", "INFO process records",
                                   "ERRO Could not get process file name"}));
}

// A running copy that no one could be asked to close stops the update with
// exit code 2 and its own report, which says why; without that report the
// failure report stands in. Nothing after the processes runs.
TEST(DriveUpdate, AnApplicationInUseEndsWithExitCodeTwoAndItsOwnReport) {
    // The special exit code belongs to this kind of error. The failures made with Error::other in
    // the test above end with code 1.
    const Error in_use =
        Error::in_use("Quorvane.exe is running and no one could be asked to close it (unattended run)");
    for (bool own_report : {true, false}) {
        Recorder r;
        r.kill_error = in_use;
        CapturedLog log;
        // The functions still write into r, so the report added to this copy shows up in the same
        // list as the other calls.
        DriverCalls system = r.driver_calls();
        // In the second round the entry stays empty, and the driver has to fall back to the
        // failure report instead of calling it.
        if (own_report)
            system.show_in_use_report = [&](const std::string& f, const Error& e) {
                r.calls.push_back("in-use report " + f + ": " + e.text());
            };
        // The exit code is the same with and without the application's own report; only what is
        // shown differs.
        EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(u"C:\\Q\\Quorvane.exe", u"true"), system), UPDATE_IN_USE);
        EXPECT_EQ(r.calls.back(), own_report ? "in-use report " + utf16_to_utf8_lossy(LOG_PATH) + ": " + in_use.text()
                                             : "report " + utf16_to_utf8_lossy(LOG_PATH));
        // "kill " means the helper's processes. The call that found the running copy starts with
        // "wait_and_kill" and is allowed here.
        for (const auto& call : r.calls) EXPECT_FALSE(call.starts_with("kill ") || call.starts_with("window")) << call;
        EXPECT_EQ(log.lines().back(), "ERRO " + in_use.text());
    }
}

// One exception has a text to show and the other is a plain number without one, so both ways of
// catching are used. Neither may leave drive_update, or the run would end without a record and a
// report.
TEST(DriveUpdate, AnExceptionFromAStepEndsLikeAnyFailure) {
    struct Case {
        std::function<void()> raise;
        std::string record;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "ERRO Unexpected error: std::bad_alloc"},
        {[] { throw 7; }, "ERRO Unexpected error: unknown exception"},
    };
    for (auto& c : cases) {
        Recorder r;
        DriverCalls system = r.driver_calls();
        // Only the update step is replaced, so the exception comes when the window is already open
        // and all earlier steps have succeeded.
        system.do_update = [&](const Log&, const std::u16string&) -> Result<void> {
            c.raise();
            return {};
        };
        CapturedLog log;
        EXPECT_EQ(drive_update(log.log(), LOG_PATH, args(u"C:\\Q\\Quorvane.exe", u"true"), system), 1);
        EXPECT_EQ(r.calls.back(), "report " + utf16_to_utf8_lossy(LOG_PATH));
        Lines lines = log.lines();
        EXPECT_EQ(lines.back(), c.record);
        // The last record alone would not show a success that was logged before the error.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO Update was successful!"), 0);
    }
}

// File names in Windows may hold half of a surrogate pair, which has no form in UTF-8. The run
// must still log and report such paths instead of failing on them.
TEST(DriveUpdate, PathsThatAreNotUnicodeAreShownWithReplacementCharacters) {
    CapturedLog log;
    Recorder r;
    // 0xD800 is a first half without its second, and the 0xDC00 below is a second half without its
    // first.
    std::u16string bad_log = u"C:\\T\\" + std::u16string(1, char16_t(0xD800)) + u"\\q.log";
    std::u16string code = u"C:\\Q" + std::u16string(1, char16_t(0xDC00)) + u"\\Quorvane.exe";
    // The wrong flag ends the run at the argument check, since only the first record and the
    // report matter here.
    EXPECT_EQ(drive_update(log.log(), bad_log, args(code, u"maybe"), r.driver_calls()), 1);
    // EF BF BD is U+FFFD in UTF-8, one for each lone half. The backslash after it also ends the
    // last hex escape, which would otherwise take in following letters that are hex digits.
    EXPECT_EQ(r.calls.back(), "report C:\\T\\\xEF\xBF\xBD\\q.log");
    EXPECT_EQ(log.lines()[0], "INFO Starting: C:\\Q\xEF\xBF\xBD\\Quorvane.exe, maybe");
}

TEST(LogUnavailableText, NamesThePathAndTheReason) {
    // The error brings its own text, so the expected message does not depend on the language or
    // wording of the system that runs the test.
    const Error no_path = Error::os(os_code::path_not_found, "The system cannot find the path specified.");
    EXPECT_EQ(log_unavailable_text(u"C:\\No\\quorvane-updater-1.log", no_path),
              "Failed to install Quorvane update.\n\nThe update was not started because its log file could not be "
              "created:\n\nC:\\No\\quorvane-updater-1.log\n\nThe system cannot find the path specified. (os error 3)");
    // An empty path means that no folder for the log was found, so the text says that instead of
    // showing a blank where the path would stand. The reason follows in both forms.
    EXPECT_EQ(log_unavailable_text(u"", ACCESS_DENIED),
              "Failed to install Quorvane update.\n\nThe update was not started: no folder for its log file could be "
              "found.\n\nAccess is denied. (os error 5)");
}

} // namespace
