// The step table against the records the code really writes: every record
// of it is written, through its format, in the order of the steps.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <set>

#include "base/text.h"
#include "base/win_path.h"
#include "model/header.h"
#include "model/uninstall_log.h"
#include "process/conflicting_processes.h"
#include "step_record_match.h"
#include "update/patch_uninstdat.h"
#include "update/update_driver.h"
#include "update/update_sequence.h"
#include "update_tree.h"

namespace {

// Whether `message` is the record's format with its values filled in: the
// format's texts in that order, the first at the start, the last at the end.
bool written_by_format(std::string_view message, const StepRecord& record) {
    // A per-attempt record goes on after its format with a value and the attempt number, so the
    // format "Ended " would be split into "Ended ", " (attempt " and ")".
    const std::string format = std::string(record.format) + (record.per_attempt ? "{} (attempt {})" : "");
    std::vector<std::string_view> texts;
    // Splitting at n values gives n + 1 texts, empty ones included, so front() and back() exist
    // even for a format without values. A format that ends with a value gets an empty last text,
    // which every message ends with.
    for (std::string_view rest = format;;) {
        const std::size_t at = rest.find(RECORD_VALUE);
        texts.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + RECORD_VALUE.size());
    }
    if (!message.starts_with(texts.front())) return false;
    std::size_t from = texts.front().size();
    // The texts between the first and the last are looked for from left to right, each behind the
    // one before it. The last is left out here because it has to stand at the end, not just
    // somewhere.
    for (std::size_t i = 1; i + 1 < texts.size(); ++i) {
        const std::size_t at = message.find(texts[i], from);
        if (at == std::string_view::npos) return false;
        from = at + texts[i].size();
    }
    // A format without values must be the whole message. Otherwise the size check keeps the last
    // text from sharing characters with those before it: for "a{}a" the message "a" starts and
    // ends right, but 1 < 1 + 1 refuses it.
    return texts.size() == 1 ? message.size() == from
                             : message.size() >= from + texts.back().size() && message.ends_with(texts.back());
}

// The other tests tell steps and records apart by name alone, so with a name used twice one
// written record would hide another that no run writes.
TEST(UpdateSteps, NamesAreUniqueAndEveryStepHasItsFirstRecord) {
    std::set<std::string_view> steps, records;
    for (const UpdateStep& step : UPDATE_STEPS) {
        EXPECT_TRUE(steps.insert(step.name).second) << step.name;
        // A step without records could never be matched to a line, and no order check would see
        // it.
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
            // {true, false} shows a copy in the first listing and none from the second on; {true}
            // shows one in every listing. `copies` must not be empty, or size() - 1 wraps around.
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
    // The copied functions still refer to the locals above, so adb needs a list of its own:
    // through the copied one its listings would use up entries of `copies`.
    ProcessControl adb = app;
    adb.list = []() -> Result<std::vector<ProcessEntry>> { return std::vector<ProcessEntry>{{"adb.exe", 9}}; };
    // The helper has to lie where the driver looks for it, beside the application:
    // C:\App\Quorvane.exe gives C:\App\resources\extbin\adb.exe.
    adb.executable_path = [&](std::uint32_t) -> Result<std::u16string> {
        return join_path(*parent_path(code_path), u"resources\\extbin\\adb.exe");
    };
    adb.has_main_window = [](std::uint32_t) { return false; };
    adb.terminate = [&](std::uint32_t, const std::u16string&) -> Result<void> {
        // The first kill is denied and the later ones succeed, which brings out the records that
        // carry an attempt number.
        if (adb_fails && adb_kills++ == 0) return fail(ACCESS_DENIED);
        return {};
    };
    const CloseRules rules{.attendance = attendance};
    // The context brings its own log, so the do_update entry below ignores the one it is handed.
    // Both write to run_log, which keeps the driver's and the update's records in one sequence.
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
    // The expected code follows from the attendance alone, so an unattended caller must script a
    // copy that is running; with none the update would succeed and fail here.
    EXPECT_EQ(code, attendance == Attendance::Unattended ? UPDATE_IN_USE : UPDATE_SUCCEEDED) << lines.back();
    return lines;
}

// Only neighbouring repeats are merged: records of steps A, A, B, A give A, B, A, so a return to
// an earlier step stays visible to the caller's comparison.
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
        // This run alone must pass through every step, in the order of the table; the other runs
        // add the records of special cases.
        std::vector<std::string_view> all_steps;
        for (const UpdateStep& step : UPDATE_STEPS) all_steps.push_back(step.name);
        EXPECT_EQ(steps_in_order_of_first_record(runs.back()), all_steps);
    }
    {
        SCOPED_TRACE("a scanner opens a file of _ once the old installation is gone");
        FakeFileSystem fs;
        add_update_tree(fs);
        // The condition is asked during the run: the file counts as open elsewhere once a.dll of
        // the old installation has been deleted.
        fs.open_elsewhere[u"C:\\App\\_\\resources\\app.asar"] = [&] { return !fs.exists(u"C:\\App\\a.dll"); };
        runs.push_back(drive(fs, code_path, {false}, false));
    }
    {
        SCOPED_TRACE("a copy that stays for all 60 checks");
        FakeFileSystem fs;
        add_update_tree(fs);
        // The copy is in every listing, yet drive() expects success: in an attended run a copy
        // that stays does not stop the update.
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
        // mkdtemp writes the generated name into this array, so it cannot be a string literal.
        char tmpl[] = "/tmp/qv-step-records-XXXXXX";
        const std::filesystem::path dir = mkdtemp(tmpl);
        const std::u16string uninstdat = *utf8_to_utf16((dir / "unins000.dat").string());
        Header h;
        h.id = std::string(LOG_ID);
        h.app_id = "{Quorvane}";
        h.app_name = "Quorvane";
        // The count agrees with the empty record list written below.
        h.num_recs = 0;
        ASSERT_TRUE(write_uninstall_log(uninstdat, h, {}));
        CapturedLog patch_log;
        patch_uninstdat(patch_log.log(), uninstdat);
        runs.push_back(patch_log.lines());
        std::filesystem::remove_all(dir);
    }

    std::set<std::string> written;
    for (const auto& lines : runs) {
        // Every run starts again at the front of the table. It may begin at a later step, as the
        // run with only the patch does.
        std::size_t step_index = 0;
        for (const std::string& line : lines) {
            auto m = match_step_record(message_of(line));
            if (!m) continue;
            written.insert(std::string(m->record->name));
            // The match looked at one text of the format; this compares the whole message, so a
            // change behind that text is noticed too.
            EXPECT_TRUE(written_by_format(message_of(line), *m->record))
                << line << ": not written by the format of " << m->record->name << ", \"" << m->record->format << "\"";
            // The matched step points into UPDATE_STEPS itself, so the difference is its index
            // there.
            std::size_t at = static_cast<std::size_t>(m->step - UPDATE_STEPS);
            EXPECT_GE(at, step_index) << line << ": a record of " << m->step->name << " after one of "
                                      << UPDATE_STEPS[step_index].name;
            // The furthest step reached is kept even after a failure: with steps 0, 2, 1, 1 both
            // records of step 1 are reported.
            step_index = std::max(step_index, at);
        }
    }
    for (const UpdateStep& step : UPDATE_STEPS) {
        for (const StepRecord& r : step.records) {
            EXPECT_TRUE(written.count(std::string(r.name)))
                << "no run wrote the record " << r.name << " (\"" << r.format << "\") of " << step.name;
        }
    }
}

} // namespace
