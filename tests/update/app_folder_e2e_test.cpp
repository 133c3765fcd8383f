// The shipped updater under Wine, run as the installer starts it, where the
// application folder is not what an update may empty, where a second updater
// comes for a folder that one is updating, and where two runs start in the
// same second: what each run logs and exits with, and what it leaves.
#include "update_e2e_support.h"

#include <ctime>
#include <memory>

#include "base/log_files.h"

namespace {

// A copy of the sleeper named like the application, running from a folder of
// its own: every updater of a Quorvane.exe waits while it runs (the waiting
// looks for the name anywhere) and, not finding it at its own code path,
// does not end it. Terminated when dropped or by stop().
class RunningApplication {
public:
    RunningApplication() {
        exe_ = dir_ / u"Quorvane.exe";
        EXPECT_TRUE(copy_to(tool(QV_SLEEPER_EXE), exe_));
        process_ = ChildProcess::start(arg(exe_) + u" 120000");
        EXPECT_TRUE(process_);
    }
    void stop() {
        if (!process_) return;
        TerminateProcess(process_->handle(), 1);
        EXPECT_TRUE(process_->wait(10000));
        process_.reset();
    }
    ~RunningApplication() { stop(); }

private:
    ScopedTempDir dir_;
    std::u16string exe_;
    std::optional<ChildProcess> process_;
};

// The records, timestamps stripped, of the log in `temp` whose first record
// is `first`, once it holds `line`; nullopt if that does not come within 20 s.
struct FoundLog {
    std::u16string name;
    Lines lines;
};
std::optional<FoundLog> wait_for_log_line(const std::u16string& temp, const std::string& first,
                                          const std::string& line) {
    for (DWORD waited = 0; waited < 20000; waited += 50) {
        for (const auto& name : log_names(temp)) {
            std::string text = read_file(temp + name).value_or("");
            if (text.size() <= 20 || !text.substr(20).starts_with(first + "\n")) continue;
            Lines lines = log_lines(text);
            if (count(lines, line)) return FoundLog{name, lines};
        }
        Sleep(50);
    }
    return std::nullopt;
}

std::string first_record(const std::u16string& code_path, const std::string& silent) {
    return "INFO Starting: " + utf16_to_utf8_lossy(code_path) + ", " + silent;
}

const std::string WAITING = "INFO Checking for running Quorvane.exe processes... (attempt 2)";

std::u16string upper_case(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c -= 32;
    return s;
}

// A folder named as the code path updated its parent; now it is refused
// before anything is touched.
TEST(ApplicationFolderEndToEnd, AFolderAsTheCodePathIsRefused) {
    AppFolder app;
    std::u16string folder;
    // A top-level folder of the old installation ("name\" in the tree).
    for (const auto& [rel, content] : app.before)
        if (rel.find(u'\\') + 1 == rel.size() && !kept_at_top(rel.substr(0, rel.size() - 1)))
            folder = app.path(rel.substr(0, rel.size() - 1));
    ASSERT_FALSE(folder.empty());
    Outcome o = run_updater(folder, u"true", {"ok"});
    EXPECT_EQ(o.exit_code, 1u);
    EXPECT_EQ(o.log, (Lines{first_record(folder, "true"),
                            "ERRO Bad arguments: Code path is a folder, not a file: " + utf16_to_utf8_lossy(folder)}));
    ASSERT_EQ(o.boxes.size(), 1u);
    EXPECT_EQ(o.boxes[0].text, failure_report_text(utf16_to_utf8_lossy(o.log_path)));
    EXPECT_EQ(app.tree(), app.before);
}

// The application folder's path under Wine's Unix name of drive C:.
std::u16string through_drive_c(const std::u16string& path) {
    wchar_t config[32768];
    DWORD n = GetEnvironmentVariableW(L"WINECONFIGDIR", config, 32768);
    EXPECT_TRUE(n > 4 && n < 32768) << "WINECONFIGDIR is Wine's";
    // "\??\Z:\...\prefix" and "C:\..." make "Z:\...\prefix\drive_c\...".
    return std::u16string(reinterpret_cast<const char16_t*>(config) + 4, n - 4) + u"\\drive_c" + path.substr(2);
}

std::u16string case_and_slashes_changed(const std::u16string& path) {
    std::u16string other = upper_case(path);
    std::replace(other.begin(), other.end(), u'\\', u'/');
    return other.replace(0, 2, u"C:");
}

// Setup started twice: the second updater of a folder that one is updating
// ends at once, before it waits for anything or touches the folder, also
// when it spells the folder otherwise (also past 260 characters, where Wine
// cannot resolve a path); an update of another folder goes on meanwhile; the
// first update, once the application has gone, completes.
TEST(ApplicationFolderEndToEnd, ASecondUpdaterOfTheFolderEndsAtOnce) {
    const std::u16string long_name(60, u'q');
    const std::u16string deep = long_name + u"\\" + long_name + u"\\" + long_name + u"\\" + long_name + u"\\Quorvane";
    struct Case {
        std::string name;
        std::u16string within;
        std::u16string (*second_spelling)(const std::u16string&);
    };
    const Case cases[] = {
        {"another case and slashes", u"Quorvane", case_and_slashes_changed},
        {"past 260 characters, through drive_c", deep, through_drive_c},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder app(u"Quorvane.exe", {}, c.within);
        Lines expected_first = expected_success_log(app, "true");
        auto running = std::make_unique<RunningApplication>();
        // The first run's own temporary folder, where its log can be watched.
        ScopedTempDir first_temp;
        UpdaterRun first(first_temp / u"temp");
        ASSERT_TRUE(make_dirs(first_temp / u"temp"));
        first.start(app.code_path, u"true");
        ASSERT_TRUE(wait_for_log_line(first_temp / u"temp\\", first_record(app.code_path, "true"), WAITING))
            << "the first updater never waited for the application";

        std::u16string other_spelling = c.second_spelling(app.code_path);
        if (c.within.size() > 200) {
            EXPECT_GT(other_spelling.size(), 300u);
        }
        Outcome second = run_updater(other_spelling, u"true", {"ok"});
        EXPECT_EQ(second.exit_code, 1u);
        EXPECT_EQ(second.log, (Lines{first_record(other_spelling, "true"),
                                     "ERRO Another update of this application folder is running: " +
                                         utf16_to_utf8_lossy(*parent_path(other_spelling))}));
        ASSERT_EQ(second.boxes.size(), 1u);
        EXPECT_EQ(second.boxes[0].text, failure_report_text(utf16_to_utf8_lossy(second.log_path)));
        EXPECT_EQ(app.tree(), app.before);

        AppFolder elsewhere(u"Other.exe", {}, c.within);
        Outcome other = run_updater(elsewhere.code_path, u"true");
        EXPECT_EQ(other.exit_code, 0u);
        EXPECT_EQ(elsewhere.tree_without_log(), elsewhere.expected_after());
        auto still = wait_for_log_line(first_temp / u"temp\\", first_record(app.code_path, "true"), WAITING);
        ASSERT_TRUE(still);
        EXPECT_EQ(count(still->lines, "INFO Quorvane Updater v0.7.1"), 0u) << "the first update went on meanwhile";

        running->stop();
        first.finish();
        EXPECT_EQ(first.exit_code, 0u);
        ASSERT_FALSE(first.log.empty());
        EXPECT_EQ(first.log.back(), "INFO Update was successful!");
        // Past the waiting, every record of a plain update, in order.
        auto from = std::find(first.log.begin(), first.log.end(), "INFO Quorvane Updater v0.7.1");
        auto expected_from =
            std::find(expected_first.begin(), expected_first.end(), "INFO Quorvane Updater v0.7.1");
        EXPECT_EQ(Lines(from, first.log.end()), Lines(expected_from, expected_first.end()));
        EXPECT_EQ(app.tree_without_log(), app.expected_after());
    }
}

// Two updaters (of two folders) started in one second, both still running
// when the other opens its log: each gets a log of its own, whole, and the
// one that came second carries the "-2" name of that second.
TEST(ApplicationFolderEndToEnd, TwoRunsInOneSecondWriteTwoWholeLogs) {
    const std::u16string temp = temp_folder();
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        AppFolder a, b;
        auto running = std::make_unique<RunningApplication>();
        ScopedTempDir streams;
        // Start both right after a second begins, so that both name their
        // log in it unless the machine is very slow.
        std::time_t began = std::time(nullptr);
        for (DWORD waited = 0; std::time(nullptr) == began && waited < 2000; waited += 5) Sleep(5);
        auto run_a = ChildProcess::start(arg(wine_path(QV_UPDATER_EXE)) + u" " + arg(a.code_path) + u" true",
                                         streams / u"a.out", streams / u"a.err");
        auto run_b = ChildProcess::start(arg(wine_path(QV_UPDATER_EXE)) + u" " + arg(b.code_path) + u" true",
                                         streams / u"b.out", streams / u"b.err");
        ASSERT_TRUE(run_a && run_b);
        auto log_a = wait_for_log_line(temp, first_record(a.code_path, "true"), WAITING);
        auto log_b = wait_for_log_line(temp, first_record(b.code_path, "true"), WAITING);
        ASSERT_TRUE(log_a && log_b);
        EXPECT_NE(log_a->name, log_b->name);

        running->stop();
        EXPECT_EQ(run_a->wait(60000), 0u);
        EXPECT_EQ(run_b->wait(60000), 0u);
        for (auto [app, found] : {std::pair{&a, &*log_a}, std::pair{&b, &*log_b}}) {
            std::string text = read_file(temp + found->name).value_or("");
            Lines lines = log_lines(text);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), first_record(app->code_path, "true"));
            EXPECT_EQ(lines.back(), "INFO Update was successful!");
            // Nothing of the other run, and no line that another write cut into.
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.starts_with("INFO Starting: "); }),
                      1);
            EXPECT_EQ(lines.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
            for (const auto& line : lines) EXPECT_TRUE(line.starts_with("INFO ")) << line;
            EXPECT_EQ(app->tree_without_log(), app->expected_after());
        }

        auto seconds_of = [](const std::u16string& name) { return parse_log_file_name(name)->seconds; };
        ASSERT_TRUE(parse_log_file_name(log_a->name) && parse_log_file_name(log_b->name));
        if (seconds_of(log_a->name) != seconds_of(log_b->name)) continue;  // the case is not met: again
        std::set<int> choices{parse_log_file_name(log_a->name)->choice, parse_log_file_name(log_b->name)->choice};
        EXPECT_EQ(choices, (std::set<int>{1, 2}));
        return;
    }
    GTEST_SKIP() << "in five rounds the two updaters never named their logs in one second";
}

} // namespace
