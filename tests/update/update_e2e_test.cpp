// The shipped updater run under Wine as the installer starts it, on generated
// application folders: the resulting tree, the log file line by line
// (timestamps stripped), the exit code and the text of every box shown.
#include "update_e2e_support.h"


namespace {

TEST(UpdateEndToEnd, SuccessfulUpdateSilentAndNot) {
    for (std::u16string silent : {u"false", u"true"}) {
        SCOPED_TRACE(utf16_to_utf8_lossy(silent));
        AppFolder app;
        Lines expected = expected_success_log(app, utf16_to_utf8_lossy(silent));
        Outcome o = run_updater(app.code_path, silent);
        EXPECT_EQ(o.exit_code, 0u);
        EXPECT_TRUE(o.boxes.empty());
        EXPECT_EQ(o.log, expected);
        EXPECT_EQ(app.tree_without_log(), app.expected_after());
        expect_rebased_log(app);
        // The deep file made it, with the path far beyond MAX_PATH.
        EXPECT_GT(app.path(deep_relative_path()).size(), std::size_t{MAX_PATH});
        EXPECT_EQ(app.tree()[deep_relative_path()], "new:" + utf16_to_utf8_lossy(deep_relative_path()));
    }
}

// Installers do install read-only files: they go like any other.
TEST(UpdateEndToEnd, ReadOnlyFilesOfTheOldInstallationAreDeleted) {
    AppFolder app;
    std::vector<std::u16string> read_only;  // one at the top, one in a folder
    for (const auto& [rel, content] : app.before) {
        bool nested = rel.find(u'\\') != std::u16string::npos;
        if (!content.starts_with("old:") || rel.size() > 100 || read_only.size() != (nested ? 1u : 0u)) continue;
        read_only.push_back(rel);
        ASSERT_TRUE(SetFileAttributesW(as_wchar(app.path(rel)), FILE_ATTRIBUTE_READONLY));
    }
    ASSERT_EQ(read_only.size(), 2u);
    Lines expected = expected_success_log(app, "true");
    Outcome o = run_updater(app.code_path, u"true");
    EXPECT_EQ(o.exit_code, 0u);
    EXPECT_TRUE(o.boxes.empty());
    EXPECT_EQ(o.log, expected);
    EXPECT_EQ(app.tree_without_log(), app.expected_after());
}

TEST(UpdateEndToEnd, BadArgumentsTouchNothing) {
    AppFolder app;
    struct Case {
        std::u16string code, silent;
        std::string error;
    };
    const std::u16string missing = app.path(u"Missing.exe");
    const Case cases[] = {
        {u"Quorvane.exe", u"false", "Bad arguments: Code path needs to be absolute. Instead got: Quorvane.exe"},
        {u"C:Quorvane.exe", u"false", "Bad arguments: Code path needs to be absolute. Instead got: C:Quorvane.exe"},
        {missing, u"false", "Bad arguments: Code path doesn't seem to exist: " + utf16_to_utf8_lossy(missing)},
        {app.code_path, u"True", "Bad arguments: Silent needs to be true or false. Instead got: True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Outcome o = run_updater(c.code, c.silent, {"ok"});
        EXPECT_EQ(o.exit_code, 1u);
        EXPECT_EQ(o.log, (Lines{"INFO Starting: " + utf16_to_utf8_lossy(c.code) + ", " + utf16_to_utf8_lossy(c.silent),
                                "ERRO " + c.error}));
        ASSERT_EQ(o.boxes.size(), 1u);
        EXPECT_EQ(o.boxes[0].text, failure_report_text(utf16_to_utf8_lossy(o.log_path)));
        EXPECT_EQ(o.boxes[0].buttons, "ok");
        EXPECT_EQ(app.tree(), app.before);
    }
}

// Killed while it deleted the old installation, an update can leave the
// application's file gone and "_" complete. Run again it finishes the job;
// without the file in "_" the missing code path is still refused.
TEST(UpdateEndToEnd, InterruptedUpdateWithoutTheCodePathIsFinished) {
    AppFolder app;
    ASSERT_TRUE(DeleteFileW(as_wchar(app.code_path)));
    Lines expected = expected_success_log(app, "true");
    // The application's file is gone, so the walk does not open it.
    const std::string open_code_path = "INFO Get file handle: " + utf16_to_utf8_lossy(app.code_path) + " (attempt 1)";
    auto opened = std::find(expected.begin(), expected.end(), open_code_path);
    ASSERT_NE(opened, expected.end());
    expected.erase(opened);
    expected.insert(expected.begin() + 1, "INFO Code path doesn't exist, but the update folder holds " +
                                              utf16_to_utf8_lossy(app.path(u"_\\Quorvane.exe")) +
                                              ": finishing an interrupted update");
    Outcome o = run_updater(app.code_path, u"true");
    EXPECT_EQ(o.exit_code, 0u);
    EXPECT_TRUE(o.boxes.empty());
    EXPECT_EQ(o.log, expected);
    EXPECT_EQ(app.tree_without_log(), app.expected_after());
    expect_rebased_log(app);

    AppFolder gone;
    ASSERT_TRUE(DeleteFileW(as_wchar(gone.code_path)));
    ASSERT_TRUE(DeleteFileW(as_wchar(gone.path(u"_\\Quorvane.exe"))));
    Tree before = gone.tree();
    Outcome refused = run_updater(gone.code_path, u"true", {"ok"});
    EXPECT_EQ(refused.exit_code, 1u);
    EXPECT_EQ(refused.log,
              (Lines{"INFO Starting: " + utf16_to_utf8_lossy(gone.code_path) + ", true",
                     "ERRO Bad arguments: Code path doesn't seem to exist: " + utf16_to_utf8_lossy(gone.code_path)}));
    EXPECT_EQ(refused.boxes.size(), 1u);
    EXPECT_EQ(gone.tree(), before);
}

TEST(UpdateEndToEnd, UpdateFolderProblemsFailBeforeAnythingIsOpened) {
    struct Case {
        std::string name;
        std::function<void(AppFolder&)> arrange;
        std::string error;
    };
    const Case cases[] = {
        {"missing", [](AppFolder& a) { ASSERT_TRUE(remove_folder_tree(windows_file_system(), a.path(u"_"))); },
         os_text(ERROR_FILE_NOT_FOUND)},
        {"a file",
         [](AppFolder& a) {
             ASSERT_TRUE(remove_folder_tree(windows_file_system(), a.path(u"_")));
             ASSERT_TRUE(put_file(a.path(u"_"), "not a folder"));
         },
         "Update folder is not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder app;
        c.arrange(app);
        Tree before = app.tree();
        Outcome o = run_updater(app.code_path, u"false", {"ok"});
        EXPECT_EQ(o.exit_code, 1u);
        Lines expected = start_records(app, "false");
        expected.push_back("ERRO " + c.error);
        EXPECT_EQ(o.log, expected);
        ASSERT_EQ(o.boxes.size(), 1u);
        EXPECT_EQ(o.boxes[0].text, failure_report_text(utf16_to_utf8_lossy(o.log_path)));
        EXPECT_EQ(app.tree(), before);
    }
}

// A drive's root is a folder, no application's executable: refused with the
// argument checks (it once reached the process step).
TEST(UpdateEndToEnd, RootCodePathIsRefusedAsAFolder) {
    Outcome o = run_updater(u"C:\\", u"true", {"ok"});
    EXPECT_EQ(o.exit_code, 1u);
    EXPECT_EQ(o.log,
              (Lines{"INFO Starting: C:\\, true", "ERRO Bad arguments: Code path is a folder, not a file: C:\\"}));
    ASSERT_EQ(o.boxes.size(), 1u);
    EXPECT_EQ(o.boxes[0].text, failure_report_text(utf16_to_utf8_lossy(o.log_path)));
}

TEST(UpdateEndToEnd, DamagedUninstallLogIsLeftAsItWasAndTheUpdateSucceeds) {
    struct Case {
        std::string name;
        std::function<void(AppFolder&)> damage;
        Lines patch_records;  // between "Delete: ..." and the success
    };
    const Case cases[] = {
        {"bad header CRC",
         [](AppFolder& a) {
             std::string bytes = *read_file(a.uninstdat());
             bytes[100] ^= 0x20;  // inside the app name, covered by the CRC
             ASSERT_TRUE(put_file(a.uninstdat(), bytes));
         },
         {"WARN Failed to patch uninst.dat file", "WARN Header parse error: CRC32 check failed"}},
        {"undecodable path record",
         [](AppFolder& a) {
             auto log = read_uninstall_log(a.uninstdat());
             ASSERT_TRUE(log);
             log->recs.push_back({FileRecType::Type81, 0, {0xFD, 0x01}});
             log->header.num_recs += 1;
             ASSERT_TRUE(write_uninstall_log(a.uninstdat(), log->header, log->recs));
         },
         {"INFO num_recs: 9", "INFO Updating uninstall file ", "WARN Failed to patch uninst.dat file",
          "WARN String decode error: Invalid file rec string header"}},
        {"a header claiming four billion records",
         [](AppFolder& a) {
             auto log = read_uninstall_log(a.uninstdat());
             ASSERT_TRUE(log);
             log->header.num_recs = 0xFFFFFFFF;
             ASSERT_TRUE(write_uninstall_log(a.uninstdat(), log->header, log->recs));
         },
         {"WARN Failed to patch uninst.dat file", "WARN FileRec parse error: Failed to parse file rec typ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder app;
        c.damage(app);
        std::string bytes = *read_file(app.uninstdat());
        Outcome o = run_updater(app.code_path, u"true");
        EXPECT_EQ(o.exit_code, 0u);
        EXPECT_EQ(read_file(app.uninstdat()), bytes);
        EXPECT_EQ(app.tree_without_log(), app.expected_after());
        Lines expected = c.patch_records;
        if (expected.size() > 2) expected[1] += utf16_to_utf8_lossy(app.uninstdat());
        expected.push_back("INFO Update was successful!");
        ASSERT_GT(o.log.size(), expected.size());
        Lines tail(o.log.end() - static_cast<std::ptrdiff_t>(expected.size()), o.log.end());
        EXPECT_EQ(tail, expected);
        auto del = std::find(o.log.begin(), o.log.end(), "INFO Delete: " + utf16_to_utf8_lossy(app.path(u"_")));
        ASSERT_NE(del, o.log.end());
        EXPECT_EQ(o.log.end() - del, static_cast<std::ptrdiff_t>(expected.size()) + 1 + (expected.size() > 3 ? 1 : 0));
    }
}

TEST(UpdateEndToEnd, UnopenableLogIsReportedAndNothingIsDone) {
    AppFolder app;
    // Only the updater gets the temporary folder that does not exist.
    auto answerer = BoxAnswerer::start({"ok"});
    ASSERT_TRUE(answerer);
    UpdaterRun run(u"C:\\qv-no-such-folder");
    run.start(app.code_path, u"false");
    run.finish();
    Outcome o{run.exit_code, run.log, run.log_path, run.raw_log, run.err, answerer->finish(10000).boxes};

    EXPECT_EQ(o.exit_code, 1u);
    EXPECT_TRUE(o.log_path.empty()) << utf16_to_utf8_lossy(o.log_path) << "\n" << o.raw_log;
    ASSERT_EQ(o.boxes.size(), 1u);
    const std::string head = "Failed to install Quorvane update.\n\nThe update was not started because its log file "
                             "could not be created:\n\nC:\\qv-no-such-folder\\quorvane-updater-";
    EXPECT_TRUE(o.boxes[0].text.starts_with(head)) << o.boxes[0].text;
    EXPECT_TRUE(o.boxes[0].text.ends_with(".log\n\n" + os_text(ERROR_PATH_NOT_FOUND))) << o.boxes[0].text;
    EXPECT_EQ(o.err, o.boxes[0].text + "\n");
    EXPECT_EQ(app.tree(), app.before);
}

// A folder of the update that could never be renamed onto a kept entry of
// its name stops the update before anything is opened, so nothing is lost.
TEST(UpdateEndToEnd, UpdateEntryThatCannotLandFailsBeforeAnythingIsOpened) {
    struct Case {
        std::u16string entry, kept;
    };
    const Case cases[] = {{u"tools", u"tools"}, {u"_", u"_"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(utf16_to_utf8_lossy(c.entry));
        AppFolder app;
        ASSERT_TRUE(put_folder(app.path(u"_\\" + c.entry)));
        ASSERT_TRUE(put_file(app.path(u"_\\" + c.entry + u"\\new.txt"), "new"));
        Tree before = app.tree();
        Outcome o = run_updater(app.code_path, u"true", {"ok"});
        ASSERT_TRUE(o.exit_code);
        EXPECT_EQ(*o.exit_code, 1u);
        Lines expected = start_records(app, "true");
        // For "tools" the error names the installer's fix.
        expected.push_back("ERRO Update folder entry " + quote_escaped(utf16_to_utf8_lossy(c.entry)) +
                           " cannot replace the kept entry " + utf16_to_utf8_lossy(app.path(c.kept)) +
                           (c.kept == u"tools" ? TOOLS_FIX : ""));
        EXPECT_EQ(o.log, expected);
        ASSERT_EQ(o.boxes.size(), 1u);
        EXPECT_EQ(o.boxes[0].text, failure_report_text(utf16_to_utf8_lossy(o.log_path)));
        EXPECT_EQ(app.tree(), before);
    }
}

// An application file at the top whose name only begins like the
// uninstaller's (installed straight by the first install, kept by the
// removal) is replaced by the update's, update after update.
TEST(UpdateEndToEnd, TopLevelFileNamedUninsSomethingIsReplacedByEveryUpdate) {
    AppFolder app;
    const std::u16string guide = u"uninstall-guide.txt";
    ASSERT_TRUE(put_file(app.path(guide), "installed"));
    for (const std::string version : {"second", "third"}) {
        SCOPED_TRACE(version);
        if (version == "third") {
            ASSERT_TRUE(put_folder(app.path(u"_")));
            ASSERT_TRUE(put_file(app.path(u"_\\Quorvane.exe"), "third exe"));
        }
        ASSERT_TRUE(put_file(app.path(u"_\\" + guide), version));
        Outcome o = run_updater(app.code_path, u"true");
        EXPECT_EQ(o.exit_code, 0u) << o.raw_log;
        EXPECT_EQ(o.log.back(), "INFO Update was successful!");
        const Tree tree = app.tree();
        EXPECT_EQ(tree.at(guide), version);
        EXPECT_FALSE(tree.contains(u"_\\")) << "the update folder is gone";
    }
    EXPECT_EQ(app.tree().at(u"Quorvane.exe"), "third exe");
}

// The system reads C:\App.\Quorvane.exe as C:\App\Quorvane.exe; so does the updater.
TEST(UpdateEndToEnd, CodePathWithATrailingDotInItsFolderIsUpdated) {
    AppFolder app;
    const std::u16string dotted = app.folder + u".\\Quorvane.exe";
    Outcome o = run_updater(dotted, u"true");
    ASSERT_TRUE(o.exit_code);
    EXPECT_EQ(*o.exit_code, 0u) << o.raw_log;
    EXPECT_EQ(o.log.back(), "INFO Update was successful!");
    EXPECT_EQ(app.tree_without_log(), app.expected_after());
    expect_rebased_log(app);
}

// Waits until the windowed stand-in started as `process` shows its main
// window, so that the updater's close request has a window to reach.
bool stand_in_window_is_up(const ChildProcess& process) {
    UiDriverOptions o;
    o.window_class = "QvWindowedStandIn";
    o.pid = process.pid();
    o.timeout_ms = 20000;
    return inspect_window("Stand-in main window", o, 0).has_value();
}

// A windowed application that closes when asked ends itself with its own
// code, and the update goes on at once instead of after 60 checks.
TEST(UpdateEndToEnd, ApplicationThatClosesWhenAskedEndsItself) {
    AppFolder app;
    ASSERT_TRUE(copy_to(tool(QV_WINDOWED_EXE), app.code_path));
    app.before = app.tree();
    // Its main window must be up before the updater looks.
    auto running = ChildProcess::start(arg(app.code_path) + u" closes 120000 5");
    ASSERT_TRUE(running);
    ASSERT_TRUE(stand_in_window_is_up(*running));
    Outcome o = run_updater(app.code_path, u"false");
    ASSERT_TRUE(o.exit_code);
    EXPECT_EQ(*o.exit_code, 0u);
    EXPECT_EQ(running->wait(10000), 5u) << "ended by itself, not by the kill (0), nor through another window (91, 92)";
    EXPECT_EQ(count(o.log, "INFO Asked Quorvane.exe to close: WM_CLOSE posted to 1 windows"), 1u);
    EXPECT_EQ(count(o.log, "INFO Quorvane.exe is not running"), 1u);
    EXPECT_EQ(count(o.log, "INFO Checking for running Quorvane.exe processes... (attempt 60)"), 0u);
    for (const std::string& line : o.log) EXPECT_FALSE(line.starts_with("INFO Found ")) << line;
    EXPECT_EQ(o.log.back(), "INFO Update was successful!");
    EXPECT_EQ(app.tree_without_log(), app.expected_after());
}

// The four scenarios that wait for retries or for running copies, and what
// each must leave behind. They share one run (below): each waits most of a
// minute, so they run side by side.
const std::u16string HELD = u"locales\\l005.pak";

// A: a file held open with no sharing, silent; Cancel at the prompt. The
// file is tried 16 times, the prompt names it, the failure report follows
// and ends the update before anything is deleted.
void expect_held_file_cancelled(const AppFolder& a, HeldFile& hold, const UpdaterRun& run, const BoxAnswers& answers) {
    EXPECT_EQ(run.exit_code, 1u);
    hold.release();
    EXPECT_EQ(a.tree(), a.before) << "the old installation is complete";
    const std::string held = utf16_to_utf8_lossy(a.path(HELD));
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(count(run.log, "INFO Get file handle: " + held + " (attempt " + std::to_string(n) + ")"), 1u);
    EXPECT_EQ(count(run.log, "INFO Get file handle: " + held + " (attempt 17)"), 0u);
    EXPECT_EQ(count(run.log, "INFO All file handles marked for deletion"), 0u);
    const std::string held_error = sharing_violation_handle_error();
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[0].text, format_retry_prompt("Opening file handle: " + held, Error::other(held_error)));
    EXPECT_EQ(answers.boxes[0].buttons, "cancel,retry");
    EXPECT_EQ(answers.boxes[1].text, failure_report_text(utf16_to_utf8_lossy(run.log_path)));
    EXPECT_TRUE(run.raw_log.ends_with(" ERRO " + held_error + "\n")) << last_chars(run.raw_log, 300);
}

// B: the same, not silent; the holder lets go while the prompt is up, then
// Retry. The count starts afresh and the update succeeds.
void expect_held_file_retried(const AppFolder& b, const UpdaterRun& run, const BoxAnswers& answers) {
    EXPECT_EQ(run.exit_code, 0u);
    ASSERT_EQ(answers.boxes.size(), 1u);
    const std::string held = utf16_to_utf8_lossy(b.path(HELD));
    EXPECT_EQ(answers.boxes[0].text,
              format_retry_prompt("Opening file handle: " + held, Error::other(sharing_violation_handle_error())));
    auto at16 = std::find(run.log.begin(), run.log.end(), "INFO Get file handle: " + held + " (attempt 16)");
    ASSERT_NE(at16, run.log.end()) << last_chars(run.raw_log, 300);
    ASSERT_GE(run.log.end() - at16, 4);
    EXPECT_EQ(*(at16 + 1), "WARN Asked the user: There was an error while Opening file handle: " + held + ":");
    EXPECT_EQ(*(at16 + 2), "INFO The user answered Retry");
    EXPECT_EQ(*(at16 + 3), "INFO Get file handle: " + held + " (attempt 1)");
    EXPECT_EQ(b.tree_without_log(), b.expected_after());
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back(), "INFO Update was successful!");
    expect_rebased_log(b);
}

// C: a running helper program of the old installation, whose image opens but
// refuses the deletion mark; Cancel. Every old file stays, and the helper,
// which is not the updater's to end, still runs.
void expect_refused_mark_cancelled(const AppFolder& c, const std::u16string& helper, const ChildProcess& helper_run,
                                   const UpdaterRun& run, const BoxAnswers& answers) {
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(c.tree(), c.before) << "every old file is still there, with its content";
    ASSERT_EQ(answers.boxes.size(), 2u);
    SetLastError(ERROR_ACCESS_DENIED);
    const Error refused = Error::other("Failed to mark file for deletion: " + raw_os_text(GetLastError()));
    EXPECT_EQ(answers.boxes[0].text, format_retry_prompt("marking a file for deletion", refused));
    EXPECT_EQ(answers.boxes[1].text, failure_report_text(utf16_to_utf8_lossy(run.log_path)));
    // The log names the file before the prompt, then the error ends it.
    auto warned =
        std::find(run.log.begin(), run.log.end(), "WARN Could not mark for deletion: " + utf16_to_utf8_lossy(helper));
    ASSERT_NE(warned, run.log.end()) << last_chars(run.raw_log, 400);
    ASSERT_NE(warned, run.log.begin());
    EXPECT_EQ(*(warned - 1), "INFO Collected all directories and file handles");
    ASSERT_GE(run.log.end() - warned, 4);
    EXPECT_EQ(*(warned + 1), "WARN Asked the user: There was an error while marking a file for deletion:");
    EXPECT_EQ(*(warned + 2), "INFO The user answered Cancel");
    EXPECT_TRUE((warned + 3)->starts_with("ERRO Failed to mark file for deletion: ")) << *(warned + 3);
    EXPECT_TRUE(run.raw_log.ends_with(" ERRO " + refused.text() + "\n")) << last_chars(run.raw_log, 300);
    EXPECT_EQ(count(run.log, "INFO All file handles marked for deletion"), 0u);
    EXPECT_TRUE(helper_run.running()) << "the helper is not ours to end";
}

// D: running copies of the application (one ignores the close request, one
// has no window) and of its adb tool, silent. The close request goes to the
// one window, the 60 checks run out, the copy that keeps its window may be
// waiting for its user, so the user is asked; Cancel stops the update before
// anything is touched: every copy and adb keep running, the old version is
// whole, and the failure report follows.
void expect_running_copies_kept(const AppFolder& d, const UpdaterRun& run, const BoxAnswers& answers) {
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(d.tree(), d.before) << "nothing touched";
    const std::string exe = "QuorvaneDev.exe";
    EXPECT_EQ(count(run.log, "INFO Asked " + exe + " to close: WM_CLOSE posted to 1 windows"), 1u);
    EXPECT_EQ(count(run.log, "INFO Checking for running " + exe + " processes... (attempt 60)"), 1u);
    EXPECT_EQ(count(run.log, "INFO Gave up waiting for " + exe + " to exit"), 1u);
    ASSERT_EQ(answers.boxes.size(), 2u);
    const std::string error = exe +
                              " is still open and may be waiting for you to save your work. Close it, then choose "
                              "Retry; Cancel stops the update and leaves it running.";
    EXPECT_EQ(answers.boxes[0].text, "There was an error while waiting for " + exe + " to close:\n\n" + error +
                                         "\n\nPlease verify there are no Quorvane processes still executing.");
    EXPECT_EQ(answers.boxes[1].text, failure_report_text(utf16_to_utf8_lossy(run.log_path)));
    ASSERT_GE(run.log.size(), 4u);
    EXPECT_EQ(Lines(run.log.end() - 4, run.log.end()),
              (Lines{"WARN Asked the user: There was an error while waiting for " + exe + " to close:",
                     "INFO The user answered Cancel",
                     "INFO Nothing was touched: " + exe + " keeps running, and its user's work with it",
                     "ERRO " + error}));
    for (const std::string& line : run.log) EXPECT_FALSE(line.starts_with("INFO Found ")) << line;
}

// Scenarios A to D (above) share one run because each waits most of a minute
// (A and B 62 s of pauses between opens, C 19 s between marks, D 30 s of
// checks): side by side, each in its own folder with its own log, the series
// costs one minute instead of three. Every box is told apart by the updater
// that shows it. Every wait has a deadline a little past what its step needs,
// and a missed one ends the test at once; each scenario's outcome is then
// checked by its own helper.
TEST(UpdateEndToEnd, HeldFilesRunningHelperAndRunningCopies) {
    AppFolder a, b, c, d(u"QuorvaneDev.exe");
    HeldFile hold_a(a.path(HELD)), hold_b(b.path(HELD));

    const std::u16string helper = c.path(u"resources\\crash-helper.exe");
    ASSERT_TRUE(copy_to(tool(QV_SLEEPER_EXE), helper));
    auto helper_run = ChildProcess::start(arg(helper) + u" 600000");
    ASSERT_TRUE(helper_run);
    c.before = c.tree();

    // D's application is the windowed stand-in, run twice from the code path;
    // its adb tool is a sleeper.
    ASSERT_TRUE(copy_to(tool(QV_WINDOWED_EXE), d.code_path));
    ASSERT_TRUE(copy_to(tool(QV_SLEEPER_EXE), d.path(u"resources\\extbin\\adb.exe")));
    auto app_ignoring = ChildProcess::start(arg(d.code_path) + u" ignores 600000 5");
    auto app_windowless = ChildProcess::start(arg(d.code_path) + u" windowless 600000 7");
    auto adb_copy = ChildProcess::start(arg(d.path(u"resources\\extbin\\adb.exe")) + u" 600000");
    ASSERT_TRUE(app_ignoring && app_windowless && adb_copy);
    ASSERT_TRUE(stand_in_window_is_up(*app_ignoring));
    d.before = d.tree();

    UpdaterRun run_a, run_b, run_c, run_d;
    run_a.start(a.code_path, u"true");
    run_b.start(b.code_path, u"false");
    run_c.start(c.code_path, u"false");
    run_d.start(d.code_path, u"true");
    auto opts = [](DWORD pid, DWORD per_box_ms) {
        UiDriverOptions o;
        o.pid = pid;
        o.timeout_ms = per_box_ms;
        return o;
    };

    // C: eleven refused marks (19 s of pauses), the prompt; Cancel, then the report.
    auto c_boxes = BoxAnswerer::start({"cancel", "ok"}, opts(run_c.pid(), 60000));
    ASSERT_TRUE(c_boxes);
    BoxAnswers c_answers = c_boxes->finish(90000);
    ASSERT_TRUE(c_answers.all_answered()) << c_answers.boxes.size() << " boxes answered";
    run_c.finish(20000);
    ASSERT_TRUE(run_c.exit_code);

    // D: waited for (60 checks, 30 s); the copy that keeps its window may be
    // waiting for its user, so the user is asked; Cancel, then the report:
    // all three still run.
    auto d_boxes = BoxAnswerer::start({"cancel", "ok"}, opts(run_d.pid(), 60000));
    ASSERT_TRUE(d_boxes);
    BoxAnswers d_answers = d_boxes->finish(90000);
    ASSERT_TRUE(d_answers.all_answered());
    run_d.finish(30000);
    ASSERT_TRUE(run_d.exit_code);
    EXPECT_TRUE(app_ignoring->running());
    EXPECT_TRUE(app_windowless->running());
    EXPECT_TRUE(adb_copy->running());

    // B: while its prompt is up (16 opens, 62 s), its window shows and A's (silent) does not.
    auto b_prompt = inspect_window("Quorvane", opts(run_b.pid(), 90000));
    ASSERT_TRUE(b_prompt);
    auto b_window = inspect_window("Veskaro", opts(run_b.pid(), 10000));
    auto a_window = inspect_window("Veskaro", opts(run_a.pid(), 10000));
    ASSERT_TRUE(b_window && a_window);
    EXPECT_TRUE(b_window->visible);
    EXPECT_FALSE(a_window->visible);
    // The updater holds every old file exclusively now: names only.
    EXPECT_EQ(names(b.tree()), names(b.before)) << "nothing deleted while a file is held";
    hold_b.release();
    auto b_boxes = BoxAnswerer::start({"retry"}, opts(run_b.pid(), 10000));
    ASSERT_TRUE(b_boxes);
    BoxAnswers b_answers = b_boxes->finish(20000);
    ASSERT_TRUE(b_answers.all_answered());
    run_b.finish(30000);
    ASSERT_TRUE(run_b.exit_code);

    auto a_boxes = BoxAnswerer::start({"cancel", "ok"}, opts(run_a.pid(), 20000));
    ASSERT_TRUE(a_boxes);
    BoxAnswers a_answers = a_boxes->finish(45000);
    ASSERT_TRUE(a_answers.all_answered());
    run_a.finish(20000);
    ASSERT_TRUE(run_a.exit_code);

    {
        SCOPED_TRACE("A: held file, Cancel");
        expect_held_file_cancelled(a, hold_a, run_a, a_answers);
    }
    {
        SCOPED_TRACE("B: held file let go, Retry");
        expect_held_file_retried(b, run_b, b_answers);
    }
    {
        SCOPED_TRACE("C: running helper, Cancel");
        expect_refused_mark_cancelled(c, helper, *helper_run, run_c, c_answers);
    }
    {
        SCOPED_TRACE("D: running copies, Cancel");
        expect_running_copies_kept(d, run_d, d_answers);
    }
}

} // namespace
