// The update's steps under Wine against the real system: the records only
// the Windows layer writes, read by the step table as the scripts read them;
// the shipped updater ended while the marking step asks the user; what an
// entry of "_" would land on, as the system finds it.
#include "update_e2e_support.h"

#include "captured_log.h"
#include "process/conflicting_processes.h"
#include "process_test_support.h"
#include "step_record_match.h"

namespace {

// The kill of a running copy, as the ending step logs it: every record is
// the table's, in the table's step.
TEST(UpdateStepsOnWindows, KillRecordsAreTheTables) {
    ScopedTempDir dir;
    const std::u16string copy = dir / (u"App\\" + app_exe_name());
    auto sleeper = start_sleeper(copy);
    ASSERT_TRUE(sleeper);
    CapturedLog rec;
    RetryHooks hooks{.pause = [](std::uint32_t) {},
                     .prompt = [](const std::string&) { return MessageBoxAnswer::Cancel; }};
    auto killed = kill_conflicting_processes(rec.log(), copy, hooks);
    ASSERT_TRUE(killed) << killed.error().text();
    EXPECT_EQ(sleeper->wait(10000), 0u) << "ended by the kill";
    std::vector<std::string> records = rec.records();
    EXPECT_EQ(matched_record_names(records),
              (std::vector<std::string>{"kill_check", "kill_if_found", "found", "killed"}))
        << ::testing::PrintToString(records);
    for (const std::string& line : records) {
        auto m = match_step_record(message_of(line));
        ASSERT_TRUE(m) << line;
        EXPECT_EQ(m->step->name, "ending") << line;
    }
}

// The marking step's prompt can stay up for hours, and an updater ended
// meanwhile (Task Manager, logging off) has its handles closed by the system,
// which deletes every file whose handle is marked. A running helper of the
// old installation refuses the mark; the files before it were marked: while
// the prompt is up none is, so after the kill every old file is still there.
TEST(UpdateEndToEnd, UpdaterEndedAtTheMarkingPromptDeletesNothing) {
    AppFolder app;
    const std::u16string helper = app.path(u"resources\\crash-helper.exe");
    ASSERT_TRUE(copy_to(tool(QV_SLEEPER_EXE), helper));
    auto helper_run = ChildProcess::start(arg(helper) + u" 600000");
    ASSERT_TRUE(helper_run);
    app.before = app.tree();

    UpdaterRun run;
    run.start(app.code_path, u"true");
    UiDriverOptions o;
    o.pid = run.pid();
    o.timeout_ms = 60000;  // eleven attempts, 19 s of pauses
    auto prompt = inspect_window("Quorvane", o);
    ASSERT_TRUE(prompt);
    auto text = std::find_if(prompt->children.begin(), prompt->children.end(),
                             [](const ChildControl& c) { return c.id == 0xFFFF; });
    ASSERT_NE(text, prompt->children.end());
    EXPECT_NE(text->text.find("marking a file for deletion"), std::string::npos) << text->text;

    UniqueKernelHandle updater(OpenProcess(PROCESS_TERMINATE, FALSE, run.pid()));
    ASSERT_TRUE(updater);
    EXPECT_TRUE(TerminateProcess(updater.get(), 1));
    updater.reset();
    run.finish(20000);
    ASSERT_TRUE(run.exit_code);
    EXPECT_EQ(*run.exit_code, 1u) << "ended by the kill";

    const Tree after = app.tree();
    std::string gone;
    for (const auto& [name, content] : app.before)
        if (!after.count(name)) gone.append(" ").append(utf16_to_utf8_lossy(name));
    EXPECT_TRUE(after == app.before) << "every old file is still there, with its content; gone:" << gone;
    // Ended while the user was being asked: the prompt's record is the last.
    ASSERT_GE(run.log.size(), 2u);
    EXPECT_EQ(run.log.back(), "WARN Asked the user: There was an error while marking a file for deletion:");
    EXPECT_EQ(run.log[run.log.size() - 2], "WARN Could not mark for deletion: " + utf16_to_utf8_lossy(helper));
    EXPECT_EQ(count(run.log, "INFO All file handles marked for deletion"), 0u);
    EXPECT_TRUE(helper_run->running()) << "the helper is not ours to end";
}

// The system finds "Tools" as the kept "tools", and "UNINS000.DAT" as the
// uninstall log: such an entry of "_" stops the update before anything is
// opened, and the error names the kept entry by its real name.
TEST(UpdateEndToEnd, UpdateEntryInOtherLetterCaseThanAKeptEntryFailsBeforeAnythingIsOpened) {
    struct Case {
        std::u16string entry;
        bool folder;
        std::u16string kept;
    };
    const Case cases[] = {{u"Tools", true, u"tools"}, {u"UNINS000.DAT", false, u"unins000.dat"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(utf16_to_utf8_lossy(c.entry));
        AppFolder app;
        const std::u16string entry = app.path(u"_\\" + c.entry);
        ASSERT_TRUE(c.folder ? put_folder(entry) && put_file(entry + u"\\new.txt", "new") : put_file(entry, "new"));
        Tree before = app.tree();
        Outcome o = run_updater(app.code_path, u"true", {"ok"});
        ASSERT_TRUE(o.exit_code);
        EXPECT_EQ(*o.exit_code, 1u);
        Lines expected = start_records(app, "true");
        expected.push_back("ERRO Update folder entry " + quote_escaped(utf16_to_utf8_lossy(c.entry)) +
                           " cannot replace the kept entry " + utf16_to_utf8_lossy(app.path(c.kept)) +
                           (c.kept == u"tools" ? TOOLS_FIX : ""));
        EXPECT_EQ(o.log, expected);
        ASSERT_EQ(o.boxes.size(), 1u);
        EXPECT_EQ(o.boxes[0].text, failure_report_text(utf16_to_utf8_lossy(o.log_path)));
        EXPECT_EQ(app.tree(), before);
    }
}

} // namespace
