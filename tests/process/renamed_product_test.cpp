// A build for another product: the message texts, the log's and the
// lock's names, the process policy and the update driver compiled against
// the product settings
//   QV_PRODUCT_NAME        "Brindle Notes"
//   QV_PRODUCT_EXECUTABLE  "BrindleNotes.exe"
//   QV_HELPER_EXECUTABLES  "tools-bin\bn-sync.exe;resources/extbin/bn helper.exe"
// and nothing else (tests/process/CMakeLists.txt). Every text that names the
// product names this one, the request line asks for a problem report, the
// names derive from brindle-notes-updater, and the helpers ended are these
// two, not adb.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/log.h"
#include "base/log_files.h"
#include "base/messages.h"
#include "base/product.h"
#include "base/text.h"
#include "base/version.h"
#include "captured_log.h"
#include "process/conflicting_processes.h"
#include "update/app_folder_rule.h"
#include "update/update_driver.h"

namespace {

using Lines = std::vector<std::string>;

// Compares exact strings and call lists, so a product name left fixed anywhere on these paths
// fails a test. The first tests call the text and name builders directly. The later ones run
// kill_conflicting_processes and drive_update with lambdas in place of the system calls, so no
// real process is listed or ended. Those lambdas push what they receive into local vectors, which
// the test compares after the run, and a CapturedLog takes the log records.
TEST(RenamedProduct, TheBoxesNameIt) {
    EXPECT_EQ(MESSAGE_BOX_CAPTION, "Brindle Notes");
    EXPECT_EQ(failure_report_text("brindle-notes-updater-1.log"),
              "Failed to install Brindle Notes update.\n\n"
              "Updates may fail due to anti-virus software and/or runaway processes. Please try restarting "
              "your machine before attempting to update again.\n\n"
              "If update fails repeatedly, please attach the following log file to a problem report:\n\n"
              "brindle-notes-updater-1.log");
    EXPECT_EQ(format_retry_prompt("marking a file for deletion", Error::other("denied")),
              "There was an error while marking a file for deletion:\n\ndenied\n\n"
              "Please verify there are no Brindle Notes processes still executing.");
    EXPECT_EQ(log_unavailable_text(u"", Error::other("no temp")),
              "Failed to install Brindle Notes update.\n\n"
              "The update was not started: no folder for its log file could be found.\n\nno temp");
}

TEST(RenamedProduct, ItsLogsAndItsLockAreNamedAfterTheDerivedBaseName) {
    EXPECT_STREQ(QV_UPDATER_BASE_NAME, "brindle-notes-updater");
    // The name is base name, hyphen, number and ".log"; a choice such as 3 goes in as "-3" before
    // the extension, and parsing gives back both numbers, 1766300000 and 3.
    EXPECT_EQ(log_file_name(1766300000), "brindle-notes-updater-1766300000.log");
    EXPECT_EQ(log_file_name_choice(1766300000, 3), "brindle-notes-updater-1766300000-3.log");
    EXPECT_EQ(parse_log_file_name(u"brindle-notes-updater-1766300000-3.log"), (LogFileName{1766300000, 3}));
    EXPECT_EQ(parse_log_file_name(u"quorvane-updater-1766300000.log"), std::nullopt) << "another product's log";
    // Only the start is compared, so what follows the base name in the lock's name is left open
    // here.
    EXPECT_TRUE(update_lock_name(u"C:\\Brindle").starts_with(u"brindle-notes-updater-"));
}

// Process 9 is listed under the target's own name and path and cannot be ended, which leads to the
// prompt. Cancel then makes the call give up and return false.
TEST(RenamedProduct, TheKillPromptNamesItsExecutable) {
    CapturedLog rec;
    std::vector<std::string> prompts;
    // The pause returns at once, so any retries before the prompt cost the test no time.
    RetryHooks hooks{
        .pause = [](std::uint32_t) {},
        .prompt =
            [&](const std::string& text) {
                prompts.push_back(text);
                return MessageBoxAnswer::Cancel;
            },
    };
    ProcessControl control{
        .list = [] { return Result<std::vector<ProcessEntry>>(std::vector<ProcessEntry>{{"BrindleNotes.exe", 9}}); },
        .executable_path = [](std::uint32_t) -> Result<std::u16string> { return u"C:\\Brindle\\BrindleNotes.exe"; },
        .same_file = {},
        .terminate = [](std::uint32_t, const std::u16string&) -> Result<void> {
            // This error's text becomes the middle paragraph of the prompt expected below.
            return fail(Error::other("Failed to kill process"));
        },
        .wait_for_exit = {},
        .post_close = {},
        .has_main_window = {},
    };
    EXPECT_FALSE(kill_conflicting_processes(rec.log(), u"C:\\Brindle\\BrindleNotes.exe", hooks, control));
    // Comparing the whole vector also shows that Cancel was final: a second prompt would make it
    // longer.
    EXPECT_EQ(prompts, Lines{"There was an error while attempting to kill any running BrindleNotes.exe processes:\n\n"
                             "Failed to kill process\n\n"
                             "Please verify there are no Brindle Notes processes still executing."});
}

TEST(RenamedProduct, TheDriverEndsItsHelpersInTheirOrder) {
    // The setting splits at the semicolon only: the space in "bn helper.exe" does not make a third
    // entry.
    EXPECT_EQ(HELPER_EXECUTABLES.size(), 2u);
    // Both process lambdas append to this one vector, so it shows the order between the two kinds
    // of call as well as within each.
    Lines calls;
    DriverCalls driver{
        .attributes = [](const std::u16string&) -> Result<std::uint32_t> { return 0x20u; },
        .app_folder = {.protected_folders = [] { return ProtectedFolders{}; },
                       .resolved_names = [](const std::u16string&) { return std::vector<std::u16string>{}; },
                       .identity = [](const std::u16string&) -> std::optional<FolderIdentity> { return std::nullopt; }},
        .lock_update = [](const std::u16string&) -> Result<bool> { return true; },
        .wait_and_kill_processes = [&](const Log&, const std::u16string& p) -> Result<void> {
            calls.push_back("wait_and_kill " + utf16_to_utf8_lossy(p));
            return {};
        },
        .kill_conflicting_processes = [&](const Log&, const std::u16string& p) -> Result<void> {
            calls.push_back("kill " + utf16_to_utf8_lossy(p));
            return {};
        },
        .start_progress_window = [](bool) -> Result<std::uint32_t> { return 42u; },
        .close_progress_window = [](std::uint32_t) {},
        .do_update = [](const Log&, const std::u16string&) -> Result<void> { return {}; },
        .show_failure_report = [](const std::string&) { ADD_FAILURE() << "the update succeeds"; },
    };
    CapturedLog rec;
    EXPECT_EQ(drive_update(rec.log(), u"C:\\Temp\\brindle-notes-updater-1.log",
                           {u"C:\\Temp\\brindle-notes-updater.exe", u"C:\\Brindle\\BrindleNotes.exe", u"true"},
                           driver),
              0);
    // The installed program comes first, then each helper in the order of the setting. A helper's
    // path is the program's folder plus its entry, with slashes turned to backslashes:
    // "resources/extbin/bn helper.exe" under C:\Brindle becomes C:\Brindle\resources\extbin\bn
    // helper.exe.
    EXPECT_EQ(calls, (Lines{"wait_and_kill C:\\Brindle\\BrindleNotes.exe", "kill C:\\Brindle\\tools-bin\\bn-sync.exe",
                            "kill C:\\Brindle\\resources\\extbin\\bn helper.exe"}));
    // Must follow drive_update: records() ends the log's writer, and rec.log() cannot be used
    // after it.
    Lines records = rec.records();
    // Searches all records, so the version line may stand anywhere among what the driver logs.
    EXPECT_NE(std::find(records.begin(), records.end(), "INFO Brindle Notes Updater v" + std::string(VERSION_TEXT)),
              records.end())
        << "the version line names the product";
}

} // namespace
