// The step table against the two sides that depend on it: the scripts' copy
// of it (scripts/update_phases.txt) and the records the code really writes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "base/text.h"
#include "base/win_path.h"
#include "model/header.h"
#include "model/uninstall_log.h"
#include "process/conflicting_processes.h"
#include "step_table.h"
#include "update/patch_uninstdat.h"
#include "update/update_driver.h"
#include "update/update_sequence.h"
#include "update_tree.h"

namespace {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// scripts/update_phases.txt as the table makes it.
std::string script_table_text() {
    std::string out =
        "# The steps of an update in the order they run, and the records of its log\n"
        "# that begin (the first of a step) or continue each: src/base/update_steps.h\n"
        "# as text, for scripts/update_phases.py. Made by the test\n"
        "# UpdateSteps.ScriptTableIsTheCodesTable (tests/update/step_table_test.cpp),\n"
        "# which fails, showing this text, when the two differ.\n"
        "#\n"
        "# step   <TAB> name <TAB> attempt limit (0: not retried) <TAB> action text <TAB> attempt record\n"
        "# record <TAB> step <TAB> name <TAB> start|contains <TAB> text\n"
        "# Texts are JSON strings.\n";
    for (const UpdateStep& step : UPDATE_STEPS) {
        out += "step\t" + std::string(step.name) + "\t" + std::to_string(step.retry.attempt_limit) + "\t" +
               json_string(step.retry.action) + "\t" + json_string(step.retry.attempt_record) + "\n";
        for (const StepRecord& r : step.records)
            out += "record\t" + std::string(step.name) + "\t" + std::string(r.name) + "\t" +
                   (r.match == RecordMatch::Start ? "start" : "contains") + "\t" + json_string(r.text) + "\n";
    }
    return out;
}

TEST(UpdateSteps, ScriptTableIsTheCodesTable) {
    const std::string path = QV_SOURCE_DIR "/scripts/update_phases.txt";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string file{std::istreambuf_iterator<char>(in), {}};
    const std::string expected = script_table_text();
    EXPECT_TRUE(file == expected) << "the scripts read " << path << ": write this into it\n" << expected << "[end]";
}

TEST(UpdateSteps, NamesAreUniqueAndEveryStepHasItsFirstRecord) {
    std::set<std::string_view> steps, records;
    for (const UpdateStep& step : UPDATE_STEPS) {
        EXPECT_TRUE(steps.insert(step.name).second) << step.name;
        EXPECT_FALSE(step.records.empty()) << step.name;
        for (const StepRecord& r : step.records) EXPECT_TRUE(records.insert(r.name).second) << r.name;
    }
}

// One whole update of the in-memory tree `fs` with the real driver, process
// policy and file-level update; only the system's processes are scripted.
// `copies` says, per listing, whether a copy of the application runs (the
// last entry repeats); adb's first kill attempt fails when `adb_fails`. An
// unattended run stops at a copy that keeps its window (exit code 2).
std::vector<std::string> drive(FakeFileSystem& fs, std::u16string code_path, std::vector<bool> copies,
                               bool adb_fails, Attendance attendance = Attendance::Attended) {
    ScriptedRetry retry;
    RetryHooks hooks = retry.hooks();
    CapturedLog run_log;
    std::size_t app_lists = 0;
    int adb_kills = 0;
    ProcessControl app{
        .list = [&]() -> Result<std::vector<ProcessEntry>> {
            bool running = copies[std::min(app_lists++, copies.size() - 1)];
            if (!running) return std::vector<ProcessEntry>{};
            return std::vector<ProcessEntry>{{"Quorvane.exe", 7}};
        },
        .executable_path = [&](std::uint32_t) -> Result<std::u16string> { return code_path; },
        .same_file = [](const std::u16string&, const std::u16string&) { return false; },
        .terminate = [](std::uint32_t, const std::u16string&) -> Result<void> { return {}; },
        .wait_for_exit = [](const std::vector<std::uint32_t>&, std::uint32_t) {},
        .post_close = [](std::uint32_t) -> std::size_t { return 1; },
        .has_main_window = [&](std::uint32_t) { return attendance == Attendance::Unattended; },
    };
    ProcessControl adb = app;
    adb.list = []() -> Result<std::vector<ProcessEntry>> { return std::vector<ProcessEntry>{{"adb.exe", 9}}; };
    adb.executable_path = [&](std::uint32_t) -> Result<std::u16string> {
        return join_path(*parent_path(code_path), u"resources\\extbin\\adb.exe");
    };
    adb.has_main_window = [](std::uint32_t) { return false; };
    adb.terminate = [&](std::uint32_t, const std::u16string&) -> Result<void> {
        if (adb_fails && adb_kills++ == 0) return fail(ACCESS_DENIED);
        return {};
    };
    const CloseRules rules{.attendance = attendance};
    UpdateContext e{run_log.log(), hooks, fs};
    DriverCalls calls{
        .attributes = [&](const std::u16string& path) { return fs.attributes(path); },
        .app_folder = {.protected_folders = [] { return ProtectedFolders{}; },
                       .resolved_names = [](const std::u16string&) { return std::vector<std::u16string>{}; },
                       .identity = [](const std::u16string&) -> std::optional<FolderIdentity> { return std::nullopt; }},
        .lock_update = [](const std::u16string&) -> Result<bool> { return true; },
        .wait_and_kill_processes = [&](const Log& l, const std::u16string& path) {
            return wait_and_kill_processes(l, path, hooks, app, rules);
        },
        .kill_conflicting_processes = [&](const Log& l, const std::u16string& path) {
            return end_helper_processes(l, path, hooks, adb, rules);
        },
        .start_progress_window = [](bool) -> Result<std::uint32_t> { return 1u; },
        .close_progress_window = [](std::uint32_t) {},
        .do_update = [&](const Log&, const std::u16string& path) { return do_update(e, path); },
        .show_failure_report = [](const std::string&) {},
    };
    int code = drive_update(run_log.log(), u"C:\\T\\quorvane-updater-1.log",
                            {u"C:\\T\\quorvane-updater.exe", code_path, u"true"}, calls);
    std::vector<std::string> lines = run_log.lines();
    EXPECT_EQ(code, attendance == Attendance::Unattended ? UPDATE_IN_USE : UPDATE_SUCCEEDED) << lines.back();
    return lines;
}

std::vector<std::string_view> steps_in_order_of_first_record(const std::vector<std::string>& lines) {
    std::vector<std::string_view> steps;
    for (const std::string& line : lines)
        if (auto m = match_step_record(message_of(line)); m && (steps.empty() || steps.back() != m->step->name))
            steps.push_back(m->step->name);
    return steps;
}

// A reworded record, here or in the code, fails this test and not a script:
// every record of the table is written by one of these runs, and a run's
// records never lead a script back to an earlier step.
TEST(UpdateSteps, EveryRecordOfTheTableIsWritten) {
    const std::u16string code_path = u"C:\\App\\Quorvane.exe";
    std::vector<std::vector<std::string>> runs;
    {
        SCOPED_TRACE("a copy that exits while waited for; adb ends at the second attempt");
        FakeFileSystem fs;
        add_update_tree(fs);
        runs.push_back(drive(fs, code_path, {true, false}, true));
        std::vector<std::string_view> all_steps;
        for (const UpdateStep& step : UPDATE_STEPS) all_steps.push_back(step.name);
        EXPECT_EQ(steps_in_order_of_first_record(runs.back()), all_steps);
    }
    {
        SCOPED_TRACE("a scanner opens a file of _ once the old installation is gone");
        FakeFileSystem fs;
        add_update_tree(fs);
        fs.open_elsewhere[u"C:\\App\\_\\resources\\app.asar"] = [&] { return !fs.exists(u"C:\\App\\a.dll"); };
        runs.push_back(drive(fs, code_path, {false}, false));
    }
    {
        SCOPED_TRACE("a copy that stays for all 60 checks");
        FakeFileSystem fs;
        add_update_tree(fs);
        runs.push_back(drive(fs, code_path, {true}, false));
    }
    {
        SCOPED_TRACE("unattended, a copy keeps its window: the update stops, nothing touched");
        FakeFileSystem fs;
        add_update_tree(fs);
        runs.push_back(drive(fs, code_path, {true}, false, Attendance::Unattended));
    }
    {
        SCOPED_TRACE("an interrupted update: the application's file is only in _");
        FakeFileSystem fs;
        add_update_tree(fs);
        ASSERT_TRUE(fs.delete_file(code_path));
        runs.push_back(drive(fs, code_path, {false}, false));
    }
    // The in-memory tree has no real uninstall log: the patch of a real one.
    {
        char tmpl[] = "/tmp/qv-step-records-XXXXXX";
        const std::filesystem::path dir = mkdtemp(tmpl);
        const std::u16string uninstdat = *utf8_to_utf16((dir / "unins000.dat").string());
        Header h;
        h.id = std::string(LOG_ID);
        h.app_id = "{Quorvane}";
        h.app_name = "Quorvane";
        h.num_recs = 0;
        ASSERT_TRUE(write_uninstall_log(uninstdat, h, {}));
        CapturedLog patch_log;
        patch_uninstdat(patch_log.log(), uninstdat);
        runs.push_back(patch_log.lines());
        std::filesystem::remove_all(dir);
    }

    std::set<std::string> written;
    for (const auto& lines : runs) {
        std::size_t step_index = 0;
        for (const std::string& line : lines) {
            auto m = match_step_record(message_of(line));
            if (!m) continue;
            written.insert(std::string(m->record->name));
            std::size_t at = static_cast<std::size_t>(m->step - UPDATE_STEPS);
            EXPECT_GE(at, step_index) << line << ": a record of " << m->step->name << " after one of "
                                      << UPDATE_STEPS[step_index].name;
            step_index = std::max(step_index, at);
        }
    }
    for (const UpdateStep& step : UPDATE_STEPS) {
        for (const StepRecord& r : step.records) {
            EXPECT_TRUE(written.count(std::string(r.name)))
                << "no run wrote the record " << r.name << " (\"" << r.text << "\") of " << step.name;
        }
    }
}

} // namespace
