// The shipped updater under Wine on an application folder that another
// process has as its current folder.
#include "update_e2e_support.h"

namespace {

// A process whose current folder lies inside the application keeps that
// folder from being removed. Found before anything is deleted, it is retried
// like a held file (16 attempts, about a minute), then asked about: Cancel
// leaves the old installation whole (A); after the process ended, Retry goes
// on (B). A and B run side by side so the minute is waited once.
TEST(HeldFolderEndToEnd, FolderThatIsAProcesssCurrentFolder) {
    AppFolder a, b;
    const std::u16string held_rel = u"locales";
    auto start_in = [](const std::u16string& folder) {
        // The child takes the current folder of the one that starts it.
        wchar_t own[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, own);
        EXPECT_TRUE(SetCurrentDirectoryW(as_wchar(folder)));
        auto child = ChildProcess::start(arg(tool(QV_SLEEPER_EXE)) + u" 600000");
        SetCurrentDirectoryW(own);
        return child;
    };
    auto in_a = start_in(a.path(held_rel)), in_b = start_in(b.path(held_rel));
    ASSERT_TRUE(in_a && in_b);

    UpdaterRun run_a, run_b;
    run_a.start(a.code_path, u"true");
    run_b.start(b.code_path, u"true");
    ASSERT_TRUE(inspect_window("Quorvane", of_process(run_b.pid(), 90000)));
    EXPECT_EQ(names(b.tree()), names(b.before)) << "nothing deleted while the folder is held";
    in_b.reset();  // ended: its current folder is free
    auto b_boxes = BoxAnswerer::start({"retry"}, of_process(run_b.pid(), 10000));
    ASSERT_TRUE(b_boxes);
    BoxAnswers b_answers = b_boxes->finish(20000);
    auto a_boxes = BoxAnswerer::start({"cancel", "ok"}, of_process(run_a.pid(), 20000));
    ASSERT_TRUE(a_boxes);
    BoxAnswers a_answers = a_boxes->finish(45000);
    run_a.finish(20000);
    run_b.finish(30000);

    SetLastError(ERROR_SHARING_VIOLATION);
    const Error held = Error::other("Failed to create directory handle: " + raw_os_text(GetLastError()));
    {
        SCOPED_TRACE("A: Cancel");
        EXPECT_EQ(run_a.exit_code, 1u);
        EXPECT_EQ(a.tree(), a.before) << "the old installation is complete";
        ASSERT_EQ(a_answers.boxes.size(), 2u);
        const std::string folder = utf16_to_utf8_lossy(a.path(held_rel));
        EXPECT_EQ(a_answers.boxes[0].text, format_retry_prompt("Opening directory handle: " + folder, held));
        EXPECT_EQ(count(run_a.log, "WARN Could not open directory for removal: " + folder + " (attempt 16)"), 1u);
        EXPECT_EQ(count(run_a.log, "INFO All file handles marked for deletion"), 0u);
        // The system's text ends in its line break.
        EXPECT_TRUE(run_a.raw_log.ends_with(" ERRO " + held.text() + "\n"));
    }
    {
        SCOPED_TRACE("B: let go, Retry");
        EXPECT_TRUE(b_answers.all_answered());
        EXPECT_EQ(run_b.exit_code, 0u);
        EXPECT_EQ(b.tree_without_log(), b.expected_after());
        EXPECT_EQ(run_b.log.back(), "INFO Update was successful!");
    }
}

} // namespace
