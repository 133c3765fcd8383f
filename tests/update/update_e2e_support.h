// Running the shipped updater under Wine as the installer starts it, on
// generated application folders, and reading what it did: the tree, the log
// file line by line (timestamps stripped), the exit code and the boxes shown.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/long_path.h"
#include "base/messages.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "base/win_path.h"
#include "model/filerec/rec_strings.h"
#include "model/uninstall_log.h"
#include "process/processes.h"
#include "sample_app.h"
#include "ui_driver_client.h"
#include "update/folder_tree.h"
#include "update/update_driver.h"
#include "update/update_file_system.h"
#include "win_test_support.h"


using Lines = std::vector<std::string>;
using Tree = std::map<std::u16string, std::string>;

inline std::u16string temp_folder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

// The names of the updater's logs in `folder` (which ends in a backslash).
inline std::set<std::u16string> log_names(const std::u16string& folder) {
    std::set<std::u16string> names;
    for (const FolderEntry& entry : entries_in(folder))
        if (entry.name.starts_with(u"quorvane-updater-") && entry.name.ends_with(u".log")) names.insert(entry.name);
    return names;
}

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

// The last `n` characters of `text`, or all of it when it is shorter: for
// failure messages, which must not throw on a short or missing log.
inline std::string last_chars(const std::string& text, std::size_t n) {
    return text.size() > n ? text.substr(text.size() - n) : text;
}

inline std::u16string arg(const std::u16string& s) { return quote_argument(s); }

inline std::u16string tool(const char* unix_path) { return wine_path(unix_path); }

// Options for the UI driver that waits on the windows of process `pid`.
inline UiDriverOptions of_process(DWORD pid, DWORD per_box_ms) {
    UiDriverOptions o;
    o.pid = pid;
    o.timeout_ms = per_box_ms;
    return o;
}

inline bool copy_to(const std::u16string& from, const std::u16string& to) {
    return CopyFileW(as_wchar(from), as_wchar(to), FALSE);
}

// Points the temporary folder of this process, and so of the processes it
// starts meanwhile, at `folder` (TMP and TEMP, which GetTempPathW reads).
class TempFolderOverride {
public:
    explicit TempFolderOverride(const std::u16string& folder) : tmp_(get(L"TMP")), temp_(get(L"TEMP")) {
        SetEnvironmentVariableW(L"TMP", as_wchar(folder));
        SetEnvironmentVariableW(L"TEMP", as_wchar(folder));
    }
    ~TempFolderOverride() {
        set(L"TMP", tmp_);
        set(L"TEMP", temp_);
    }
    TempFolderOverride(const TempFolderOverride&) = delete;
    TempFolderOverride& operator=(const TempFolderOverride&) = delete;

private:
    static std::optional<std::wstring> get(const wchar_t* name) {
        std::wstring value(32768, L'\0');
        DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0 || n >= value.size()) return std::nullopt;
        value.resize(n);
        return value;
    }
    static void set(const wchar_t* name, const std::optional<std::wstring>& value) {
        SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    std::optional<std::wstring> tmp_, temp_;
};

// One run of the updater, started and later finished. The updater logs to
// its temporary folder, which is the run's own: no two runs share a log, in
// whatever second they start. `temp`, when given, is the temporary folder
// the updater gets instead (one that need not exist).
class UpdaterRun {
public:
    explicit UpdaterRun(std::u16string temp = {}) : temp_(std::move(temp)) {
        if (temp_.empty()) {
            temp_ = *dir_ / u"temp";
            EXPECT_TRUE(make_dirs(temp_));
        }
    }

    void start(const std::u16string& code_path, const std::u16string& silent) {
        std::u16string args = arg(code_path) + u" " + silent;
        out_ = *dir_ / u"out";
        err_ = *dir_ / u"err";
        TempFolderOverride temp(temp_);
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
        std::set<std::u16string> logs = log_names(temp_ + u"\\");
        if (logs.size() > 1) ADD_FAILURE() << logs.size() << " logs in the run's own temporary folder";
        if (!logs.empty()) {
            log_path = temp_ + u"\\" + *logs.begin();
            raw_log = read_file(log_path).value_or("");
        }
        log = log_lines(raw_log);
        err = read_file(err_).value_or("");
    }

    // The run's folder (its log, standard streams and temporary folder):
    // removed when the last holder lets it go.
    std::shared_ptr<const ScopedTempDir> folder() const { return dir_; }

    std::optional<DWORD> exit_code;
    std::u16string log_path;
    std::string raw_log, err;
    Lines log;

private:
    std::shared_ptr<ScopedTempDir> dir_ = std::make_shared<ScopedTempDir>();
    std::u16string temp_;  // where the updater writes its log
    std::u16string out_, err_;
    std::optional<ChildProcess> child_;
};

struct Outcome {
    std::optional<DWORD> exit_code;
    Lines log;
    std::u16string log_path;
    std::string raw_log, err;
    std::vector<AnsweredBox> boxes;
    std::shared_ptr<const ScopedTempDir> run_folder = nullptr;  // keeps the log file at log_path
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
    Outcome o{run.exit_code, run.log, run.log_path, run.raw_log, run.err, {}, run.folder()};
    if (answerer) o.boxes = answerer->finish(10000).boxes;
    return o;
}

// What the landing check's error adds for a "tools" folder of the update.
inline const std::string TOOLS_FIX =
    ": the installer must install tools straight into the application folder's tools folder, not through the update "
    "folder (packaging/README.md says how)";

inline std::string os_text(std::uint32_t code) { return Error::os(code, raw_os_text(code)).text(); }

// "Failed to create file handle: " + the system's text for a sharing violation, line break kept.
inline std::string sharing_violation_handle_error() {
    SetLastError(ERROR_SHARING_VIOLATION);
    return "Failed to create file handle: " + raw_os_text(GetLastError());
}

// A generated application folder in its own temporary folder.
class AppFolder {
public:
    // `within`: the folder's path inside a temporary folder of its own.
    explicit AppFolder(const std::u16string& exe = u"Quorvane.exe", SampleAppShape shape = {},
                       const std::u16string& within = u"Quorvane")
        : shape_(shape) {
        folder = dir_ / within;
        EXPECT_TRUE(make_dirs(*parent_path(folder)));
        code_path = join_path(folder, exe);
        auto made = make_sample_app(folder, shape);
        EXPECT_TRUE(made) << (made ? "" : made.error().text());
        if (exe != u"Quorvane.exe") {
            EXPECT_TRUE(MoveFileW(as_wchar(join_path(folder, u"Quorvane.exe")),
                                  as_wchar(code_path)));
        }
        before = read_tree(folder);
        if (auto log = read_uninstall_log(uninstdat())) header = header_text(log->header);
    }
    ~AppFolder() { (void)remove_folder_tree(windows_file_system(), folder); }

    std::u16string path(const std::u16string& rel) const { return join_path(folder, rel); }
    std::u16string uninstdat() const { return path(u"unins000.dat"); }
    Tree tree() const { return read_tree(folder); }
    Tree tree_without_log() const {
        Tree t = tree();
        t.erase(u"unins000.dat");
        return t;
    }
    Tree expected_after() const { return expected_updated_tree(shape_); }
    const SampleAppShape& shape() const { return shape_; }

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
        : h_(CreateFileW(as_wchar(extended_length_path(path)), GENERIC_READ, 0,
                         nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_TRUE(h_.valid());
    }
    void release() { h_.reset(); }

private:
    UniqueFile h_;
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
    std::string code = utf16_to_utf8_lossy(app.code_path);
    std::string exe = utf16_to_utf8_lossy(*file_name(app.code_path));
    return {
        "INFO Starting: " + code + ", " + silent,
        "INFO Checking for running " + exe + " processes... (attempt 1)",
        "INFO " + exe + " is not running",
        "INFO Checking for possible conflicting running processes... (attempt 1)",
        "INFO Checking for possible conflicting running processes... (attempt 1)",
        "INFO Quorvane Updater v0.7.1",
        "INFO Starting update, silent = " + silent,
        "INFO do_update: " + code + ", _",
        "INFO move_update: " + utf16_to_utf8_lossy(app.uninstdat()) + ", _",
    };
}

struct Listed {
    std::u16string name;
    bool folder;
};

// A folder's entries in the order the system lists them.
inline std::vector<Listed> list_in_system_order(const std::u16string& folder) {
    std::vector<Listed> out;
    for (const FolderEntry& entry : entries_in(folder)) out.push_back({entry.name, entry.has_directory_attribute()});
    return out;
}

// The top-level names the updater keeps. The expected records below are
// written out instead of worked out from this.
inline bool kept_at_top(const std::u16string& name) {
    return name == u"_" || name == u"tools" || name.starts_with(u"unins");
}

// Every record of a successful update of the default sample, written out from
// the fixture (sample_app.cpp). The folders are read breadth-first, each one's
// entries in the order the system lists them (by name, case ignored, on NTFS
// as under Wine), a file opened as its folder is read, after every folder of
// "_" was renamed beside itself and back; "_", "tools" and the
// unins000 files at the top are kept. Then the top-level folders go in the
// order found, the entries of "_" are renamed in its order, "_" is deleted and
// the uninstall log patched. The header line is the generated file's own.
// A test of a changed sample adds or cuts records from this.
inline Lines expected_success_log(const AppFolder& app, const std::string& silent) {
    EXPECT_EQ(app.shape(), SampleAppShape{}) << "these are the records of the default sample";
    EXPECT_EQ(app.code_path, app.path(u"Quorvane.exe")) << "these are the records of the default sample";
    const std::string f = utf16_to_utf8_lossy(app.folder);
    auto in = [&](const std::string& rel) { return rel.empty() ? f : f + "\\" + rel; };
    auto reading = [&](const std::string& rel) { return "INFO Reading directory: " + in(rel); };
    auto opening = [&](const std::string& rel) { return "INFO Get file handle: " + in(rel) + " (attempt 1)"; };
    auto removing = [&](const std::string& rel) {
        return "INFO Delete directory recursively: " + in(rel) + " (attempt 1)";
    };
    auto renaming = [](const std::string& name) { return "INFO Rename: \"" + name + "\" (attempt 1)"; };
    const std::string japanese = "\u65e5\u672c\u8a9e";          // 日本語
    const std::string pruefung = "\u00dcberpr\u00fcfung.txt";   // Überprüfung.txt
    const std::string file_txt = "\u30d5\u30a1\u30a4\u30eb.txt";  // ファイル.txt

    Lines out = start_records(app, silent);
    for (const std::string& folder : {std::string("locales"), std::string("resources"), japanese}) {
        out.push_back("INFO Check move: " + in("_\\" + folder) + " (attempt 1)");
        out.push_back("INFO Check move: " + in("_\\~move-check") + " (attempt 1)");
    }
    Lines walk{
        reading(""),
        opening("LICENSE.txt"),
        opening("old-only.dll"),
        opening("Quorvane.exe"),
        opening("tools.txt"),
        opening("Unins000.bak"),
        opening("xunins.dat"),
        opening(pruefung),
        reading("locales"),
    };
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "locales\\l%03d.pak", i);
        walk.push_back(opening(name));
    }
    walk.insert(walk.end(), {
        opening("locales\\old-only.pak"),
        reading("mytools"),
        opening("mytools\\t.txt"),
        reading("obsolete"),
        reading("resources"),
        opening("resources\\app.asar"),
        opening("resources\\unins000.dat"),
        reading(japanese),
        opening(japanese + "\\" + file_txt),
        reading("obsolete\\a"),
        reading("obsolete\\empty"),
        reading("resources\\app"),
        reading("resources\\extbin"),
        opening("resources\\extbin\\adb.exe"),
        reading("resources\\tools"),
        opening("resources\\tools\\t.txt"),
        reading("obsolete\\a\\b"),
        opening("obsolete\\a\\b\\c.txt"),
    });
    std::string deep = "resources\\app\\node_modules";
    walk.push_back(reading(deep));
    for (int level = 0; level < 7; ++level) {
        deep += "\\@quorvane-scope-with-a-long-name";
        walk.push_back(reading(deep));
        deep += "\\node_modules";
        walk.push_back(reading(deep));
    }
    walk.push_back(opening(deep + "\\index.js"));
    out.insert(out.end(), walk.begin(), walk.end());

    out.insert(out.end(), {
        "INFO Collected all directories and file handles",
        "INFO All file handles marked for deletion",
        "INFO All files deleted",
        removing("locales"),
        removing("mytools"),
        removing("obsolete"),
        removing("resources"),
        removing(japanese),
        renaming("LICENSE.txt"),
        renaming("locales"),
        renaming("new-only.dll"),
        renaming("Quorvane.exe"),
        renaming("resources"),
        renaming(pruefung),
        renaming(japanese),
        "INFO Delete: " + in("_"),
        "INFO header: " + app.header,
        "INFO num_recs: 8",
        "INFO Updating uninstall file " + in("unins000.dat"),
        "INFO Update was successful!",
    });
    return out;
}

inline std::vector<std::string> as_text(const RecStringList& strings) {
    std::vector<std::string> out;
    for (const auto& s : strings) out.push_back(utf16_to_utf8_lossy(s));
    return out;
}

// unins000.dat after a successful update of the default sample holds the
// records that sample_rebased_records writes out, byte for byte.
inline void expect_rebased_log(const AppFolder& app) {
    EXPECT_EQ(app.shape(), SampleAppShape{}) << "these are the records of the default sample";
    auto read = read_uninstall_log(app.uninstdat());
    ASSERT_TRUE(read) << read.error().text();
    const std::vector<FileRec> expected = sample_rebased_records(app.folder);
    ASSERT_EQ(read->recs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const FileRec& now = read->recs[i];
        EXPECT_EQ(now.typ, expected[i].typ);
        EXPECT_EQ(now.extra_data, expected[i].extra_data);
        if (is_path_record(expected[i].typ)) {  // the paths as text, for a readable failure
            auto now_paths = decode_rec_strings(now.data);
            ASSERT_TRUE(now_paths) << now_paths.error().text();
            EXPECT_EQ(as_text(*now_paths), as_text(*decode_rec_strings(expected[i].data)));
        }
        EXPECT_EQ(now.data, expected[i].data);
    }
}
