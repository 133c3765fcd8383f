// Running the shipped updater under Wine as the installer starts it, on
// generated application folders, and reading what it did: the tree, the log
// file line by line (timestamps stripped), the exit code and the boxes shown.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/win_path.h"
#include "model/filerec/rec_strings.h"
#include "model/uninstall_log.h"
#include "process/processes.h"
#include "sample_app.h"
#include "ui_driver_client.h"
#include "update/long_path.h"
#include "update/update_driver.h"
#include "update/update_file_system.h"
#include "win_test_support.h"


using Lines = std::vector<std::string>;
using Tree = std::map<std::u16string, std::string>;

inline std::string u8(const std::u16string& s) { return utf16_to_utf8_lossy(s); }

inline std::u16string temp_folder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

inline std::set<std::u16string> log_names(const std::u16string& folder) {
    std::set<std::u16string> names;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(reinterpret_cast<const wchar_t*>((folder + u"quorvane-updater-*.log").c_str()), &fd);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.insert(reinterpret_cast<const char16_t*>(fd.cFileName));
    while (FindNextFileW(find, &fd));
    FindClose(find);
    return names;
}

// Two runs in one second share a log file name; keep every run's log apart.
// The last second in which an updater of this program may have named its log.
inline std::int64_t last_log_second = 0;

inline void wait_for_a_fresh_second() {
    for (;;) {
        std::int64_t now = static_cast<std::int64_t>(time(nullptr));
        if (now > last_log_second) {
            last_log_second = now;
            return;
        }
        Sleep(50);
    }
}

// An updater started late in one second names its log in the next: the next
// run must not start in that second too, or it empties this run's log.
inline void note_run_ended() { last_log_second = std::max(last_log_second, static_cast<std::int64_t>(time(nullptr))); }

inline bool has_timestamp(const std::string& l) {
    // "Dec 20 22:51:03.527 "
    return l.size() >= 20 && l[3] == ' ' && l[6] == ' ' && l[9] == ':' && l[12] == ':' && l[15] == '.' &&
           l[19] == ' ';
}

inline Lines log_lines(const std::string& text) {
    Lines out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        out.push_back(has_timestamp(line) ? line.substr(20) : line);
        at = end + 1;
    }
    return out;
}

inline std::u16string arg(const std::u16string& s) { return quote_argument(s); }

inline std::u16string tool(const char* unix_path) { return wine_path(unix_path); }

inline bool copy_to(const std::u16string& from, const std::u16string& to) {
    return CopyFileW(reinterpret_cast<const wchar_t*>(from.c_str()), reinterpret_cast<const wchar_t*>(to.c_str()), FALSE);
}

// One run of the updater, started and later finished.
class UpdaterRun {
public:
    void start(const std::u16string& code_path, const std::u16string& silent) {
        wait_for_a_fresh_second();
        first_record_ = "INFO Starting: " + u8(code_path) + ", " + u8(silent) + "\n";
        std::u16string args = arg(code_path) + u" " + silent;
        before_ = log_names(temp_);
        out_ = dir_ / u"out";
        err_ = dir_ / u"err";
        child_ = ChildProcess::start(arg(wine_path(QV_UPDATER_EXE)) + u" " + args, out_, err_);
        ASSERT_TRUE(child_);
    }
    DWORD pid() const { return child_ ? child_->pid() : 0; }

    // A run that outlives its deadline is a failure of the test that waits
    // for it (the updater is ended when the run is dropped).
    void finish(DWORD timeout_ms = 60000) {
        ASSERT_TRUE(child_);
        exit_code = child_->wait(timeout_ms);
        if (!exit_code) ADD_FAILURE() << "the updater did not end within " << timeout_ms << " ms";
        note_run_ended();
        std::set<std::u16string> after = log_names(temp_);
        // Runs side by side: this run's log is the new one that starts with its arguments.
        for (const auto& name : after) {
            if (before_.count(name)) continue;
            std::string text = read_file(temp_ + name).value_or("");
            if (text.size() > 20 && text.substr(20).starts_with(first_record_)) {
                log_path = temp_ + name;
                raw_log = text;
            }
        }
        log = log_lines(raw_log);
        err = read_file(err_).value_or("");
    }

    std::optional<DWORD> exit_code;
    std::u16string log_path;
    std::string raw_log, err;
    Lines log;

private:
    ScopedTempDir dir_;
    std::u16string temp_ = temp_folder();  // where the updater writes its log
    std::u16string out_, err_;
    std::string first_record_;
    std::set<std::u16string> before_;
    std::optional<ChildProcess> child_;
};

struct Outcome {
    std::optional<DWORD> exit_code;
    Lines log;
    std::u16string log_path;
    std::string raw_log, err;
    std::vector<AnsweredBox> boxes;
};

// Runs to the end with `answers` pressed in the boxes that come, in turn.
inline Outcome run_updater(const std::u16string& code_path, const std::u16string& silent,
                    const std::vector<std::string>& answers = {}) {
    std::optional<BoxAnswerer> answerer;
    if (!answers.empty()) {
        answerer = BoxAnswerer::start(answers);
        EXPECT_TRUE(answerer);
    }
    UpdaterRun run;
    run.start(code_path, silent);
    run.finish();
    Outcome o{run.exit_code, run.log, run.log_path, run.raw_log, run.err, {}};
    if (answerer) o.boxes = answerer->finish(10000).boxes;
    return o;
}

inline std::string os_text(std::uint32_t code) { return Error::os(code, system_message(code)).text(); }

// "Failed to create file handle: " + the system's text for a sharing violation, line break kept.
inline std::string sharing_violation_handle_error() {
    SetLastError(ERROR_SHARING_VIOLATION);
    return "Failed to create file handle: " + last_os_error_text().value_or("?");
}

// A generated application folder in its own temporary folder.
class AppFolder {
public:
    explicit AppFolder(const std::u16string& exe = u"Quorvane.exe", SampleAppShape shape = {}) : shape_(shape) {
        folder = dir_ / u"Quorvane";
        code_path = join_path(folder, exe);
        auto made = make_sample_app(folder, shape);
        EXPECT_TRUE(made) << (made ? "" : made.error().text());
        if (exe != u"Quorvane.exe") {
            EXPECT_TRUE(MoveFileW(reinterpret_cast<const wchar_t*>(join_path(folder, u"Quorvane.exe").c_str()),
                                  reinterpret_cast<const wchar_t*>(code_path.c_str())));
        }
        before = read_tree(folder);
        if (auto log = read_uninstall_log(uninstdat())) header = header_text(log->header);
    }
    ~AppFolder() { (void)remove_folder_tree(system_file_system(), folder); }

    std::u16string path(const std::u16string& rel) const { return join_path(folder, rel); }
    std::u16string uninstdat() const { return path(u"unins000.dat"); }
    Tree tree() const { return read_tree(folder); }
    Tree tree_without_log() const {
        Tree t = tree();
        t.erase(u"unins000.dat");
        return t;
    }
    Tree expected_after() const { return expected_updated_tree(shape_); }

    std::u16string folder, code_path;
    Tree before;
    std::string header;  // the text form of unins000.dat's header as generated

private:
    ScopedTempDir dir_;
    SampleAppShape shape_;
};

// Holds a file open with no sharing, as a scanner or a runaway process does.
class HeldFile {
public:
    explicit HeldFile(const std::u16string& path)
        : h_(CreateFileW(reinterpret_cast<const wchar_t*>(extended_length_path(path).c_str()), GENERIC_READ, 0,
                         nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_NE(h_, INVALID_HANDLE_VALUE);
    }
    ~HeldFile() { release(); }
    void release() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

inline std::set<std::u16string> names(const Tree& t) {
    std::set<std::u16string> out;
    for (const auto& [name, content] : t) out.insert(name);
    return out;
}

inline std::size_t count(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The records up to the file work, as every run with valid arguments and no
// running copies writes them.
inline Lines start_records(const AppFolder& app, const std::string& silent) {
    std::string code = u8(app.code_path);
    std::string exe = u8(*file_name(app.code_path));
    return {
        "INFO Starting: " + code + ", " + silent,
        "INFO Checking for running " + exe + " processes... (attempt 1)",
        "INFO " + exe + " is not running",
        "INFO Checking for possible conflicting running processes... (attempt 1)",
        "INFO Checking for possible conflicting running processes... (attempt 1)",
        "INFO Quorvane Updater v0.7.1",
        "INFO Starting update, silent = " + silent,
        "INFO do_update: " + code + ", _",
        "INFO move_update: " + u8(app.uninstdat()) + ", _",
    };
}

struct Listed {
    std::u16string name;
    bool folder;
};

// A folder's entries in the order the system lists them.
inline std::vector<Listed> list_in_system_order(const std::u16string& folder) {
    std::vector<Listed> out;
    WIN32_FIND_DATAW fd;
    std::u16string pattern = extended_length_path(folder) + u"\\*";
    HANDLE find = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &fd);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        std::u16string name(reinterpret_cast<const char16_t*>(fd.cFileName));
        if (name != u"." && name != u"..") out.push_back({name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return out;
}

inline bool kept_at_top(const std::u16string& name) {
    return name == u"_" || name == u"tools" || name.starts_with(u"unins");
}

// Every record of a successful run, worked out from the tree as the system
// listed it before the run: folders read breadth-first, files opened in
// listing order, the three summaries, the top-level folders removed in the
// order found, every entry of "_" renamed, "_" deleted, the patch, the success.
// Taken before the run, since the run changes the tree.
inline Lines expected_success_log(const AppFolder& app, const std::string& silent) {
    Lines out = start_records(app, silent);
    std::vector<std::u16string> queue{app.folder}, top_dirs;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const std::u16string dir = queue[i];
        out.push_back("INFO Reading directory: " + u8(dir));
        for (const Listed& e : list_in_system_order(dir)) {
            if (i == 0 && kept_at_top(e.name)) continue;
            std::u16string path = join_path(dir, e.name);
            if (e.folder) {
                if (i == 0) top_dirs.push_back(path);
                queue.push_back(path);
            } else {
                out.push_back("INFO Get file handle: " + u8(path) + " (attempt 1)");
            }
        }
    }
    out.push_back("INFO Collected all directories and file handles");
    out.push_back("INFO All file handles marked for deletion");
    out.push_back("INFO All files deleted");
    for (const auto& d : top_dirs) out.push_back("INFO Delete directory recursively: " + u8(d) + " (attempt 1)");
    for (const Listed& e : list_in_system_order(app.path(u"_")))
        out.push_back("INFO Rename: " + quote_escaped(u8(e.name)) + " (attempt 1)");
    out.push_back("INFO Delete: " + u8(app.path(u"_")));
    out.push_back("INFO header: " + app.header);
    out.push_back("INFO num_recs: 8");
    out.push_back("INFO Updating uninstall file " + u8(app.uninstdat()));
    out.push_back("INFO Update was successful!");
    return out;
}

// The rebased log: the records as written, with every path under "_" now under the folder.
inline void expect_rebased_log(const AppFolder& app) {
    auto read = read_uninstall_log(app.uninstdat());
    ASSERT_TRUE(read) << read.error().text();
    auto written = sample_uninstall_records(app.folder);
    ASSERT_EQ(read->recs.size(), written.size());
    const std::u16string update = app.path(u"_");
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(read->recs[i].typ, written[i].typ);
        if (!is_path_record(written[i].typ)) {
            EXPECT_EQ(read->recs[i], written[i]);
            continue;
        }
        auto now = decode_rec_strings(read->recs[i].data);
        auto was = decode_rec_strings(written[i].data);
        ASSERT_TRUE(now && was);
        ASSERT_EQ(now->size(), was->size());
        for (std::size_t k = 0; k < was->size(); ++k) {
            const std::u16string& w = (*was)[k];
            std::u16string expected = w.starts_with(update) ? app.folder + w.substr(update.size()) : w;
            EXPECT_EQ(u8((*now)[k]), u8(expected));
            EXPECT_FALSE((*now)[k].starts_with(update)) << u8((*now)[k]);
        }
    }
}
