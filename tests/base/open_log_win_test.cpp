// The update run's log file, opened for real in a temporary folder of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <set>

#include "base/clock.h"
#include "base/log.h"
#include "base/log_files.h"
#include "base/log_win32.h"
#include "base/os_error.h"
#include "base/unique_handle.h"
#include "base/write_all_win32.h"
#include "win_test_support.h"

namespace {

// Points GetTempPathW at `folder` for as long as it lives.
class TempFolderOverride {
public:
    explicit TempFolderOverride(const std::u16string& folder) {
        SetEnvironmentVariableW(L"TMP", as_wchar(folder));
    }
    ~TempFolderOverride() { SetEnvironmentVariableW(L"TMP", old_ ? as_wchar(*old_) : nullptr); }
    TempFolderOverride(const TempFolderOverride&) = delete;
    TempFolderOverride& operator=(const TempFolderOverride&) = delete;

private:
    static std::optional<std::u16string> current() {
        wchar_t buffer[32768];
        DWORD n = GetEnvironmentVariableW(L"TMP", buffer, 32768);
        if (n == 0 || n >= 32768) return std::nullopt;
        return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
    }
    std::optional<std::u16string> old_ = current();
};

std::u16string log_name(std::int64_t seconds, int choice = 1) {
    return utf8_to_utf16_lossy(log_file_name_choice(seconds, choice));
}

// A log that another updater is still writing: open for writing, shared for
// reading only, as open_log holds its own.
class LiveLog {
public:
    LiveLog(const std::u16string& path, const std::string& records)
        : h_(CreateFileW(as_wchar(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        EXPECT_TRUE(h_) << utf16_to_utf8_lossy(path);
        EXPECT_TRUE(write_all_bytes(h_.get(), records));
    }

private:
    UniqueFile h_;
};

std::set<std::u16string> files_in(const std::u16string& folder) {
    std::set<std::u16string> names;
    for (const FolderEntry& entry : entries_in(folder)) names.insert(entry.name);
    return names;
}

// Opens, writes one record and releases the log; returns its file name.
std::u16string open_write_release(const std::u16string& folder, const std::string& message) {
    std::u16string path;
    {
        auto opened = open_log();
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().text());
        if (!opened) return {};
        path = opened->path;
        opened->log.info(message);
    }
    EXPECT_EQ(path.substr(0, folder.size() + 1), folder + u"\\");
    return path.substr(std::min(path.size(), folder.size() + 1));
}

// A name of the run's second that is taken already keeps what it holds: a
// log that another updater still writes (two started in one second), or one
// of a run that has ended. The run takes the next name of that second
// instead, one that Setup's search for "quorvane-updater-*.log" finds.
TEST(OpenLog, ANameTakenAlreadyKeepsItsContentAndTheRunTakesTheNextName) {
    struct Case {
        const char* name;
        int taken;  // the first names of the second that are taken
        bool live;  // by runs that still write them, or by ended ones
    } cases[] = {{"one live log", 1, true}, {"two live logs", 2, true}, {"an ended log", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        TempFolderOverride tmp(dir.path());
        // Whichever second open_log lands in, other runs took its first names.
        const std::int64_t now = unix_seconds_now();
        auto records = [](int choice) { return "records of the run " + std::to_string(choice) + "\n"; };
        std::vector<std::unique_ptr<LiveLog>> live;
        for (std::int64_t s = now; s <= now + 2; ++s)
            for (int choice = 1; choice <= c.taken; ++choice) {
                if (c.live)
                    live.push_back(std::make_unique<LiveLog>(dir / log_name(s, choice), records(choice)));
                else
                    ASSERT_TRUE(write_file(dir / log_name(s, choice), records(choice)));
            }

        std::u16string name = open_write_release(dir.path(), "Starting update, silent = false");
        std::smatch m;
        std::string text = utf16_to_utf8_lossy(name);
        ASSERT_TRUE(std::regex_match(text, m, std::regex("quorvane-updater-([0-9]+)-([0-9]+)\\.log"))) << text;
        EXPECT_EQ(std::stoi(m[2]), c.taken + 1);
        const std::int64_t seconds = std::stoll(m[1]);
        EXPECT_GE(seconds, now);
        EXPECT_LE(seconds, now + 2);
        auto own = read_file(dir / name);
        ASSERT_TRUE(own);
        EXPECT_TRUE(std::regex_match(*own, std::regex("[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} "
                                                      "INFO Starting update, silent = false\n")))
            << *own;
        for (std::int64_t s = now; s <= now + 2; ++s)
            for (int choice = 1; choice <= c.taken; ++choice)
                EXPECT_EQ(read_file(dir / log_name(s, choice)), records(choice));
    }
}

// Files of the user's that links among the logs lead to.
struct LinkTargets {
    ScopedTempDir dir;
    const std::u16string file = dir / u"notes.txt", hard = dir / u"hard.txt", missing = dir / u"missing.txt";
    LinkTargets() {
        EXPECT_TRUE(write_file(file, "mine"));
        EXPECT_TRUE(write_file(hard, "mine too"));
    }
    void expect_untouched() const {
        EXPECT_EQ(read_file(file), "mine");
        EXPECT_EQ(read_file(hard), "mine too");
        EXPECT_FALSE(exists(missing));
    }
};

// Links planted at every name the log may take in the next minute, each
// kind at its own choice: a symbolic link to a file, a dangling one, a hard
// link. None is written through; the log lands at the first name that holds
// nothing.
TEST(OpenLog, LinksAtTheLogsComingNamesAreNeverWrittenThrough) {
    LinkTargets outside;
    ScopedTempDir dir;
    UnixLinks links;
    TempFolderOverride tmp(dir.path());
    const std::int64_t now = unix_seconds_now();
    for (std::int64_t s = now; s <= now + 60; ++s) {
        links.add(dir / log_name(s, 1), outside.file);
        links.add(dir / log_name(s, 2), outside.missing);
        links.add(dir / log_name(s, 3), outside.hard, UnixLinks::Hard);
    }
    ASSERT_TRUE(links.plant());

    std::u16string name = open_write_release(dir.path(), "Starting update, silent = false");
    std::string text = utf16_to_utf8_lossy(name);
    EXPECT_TRUE(std::regex_match(text, std::regex("quorvane-updater-([0-9]+)-4\\.log"))) << text;
    auto own = read_file(dir / name);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->ends_with(" INFO Starting update, silent = false\n")) << *own;
    outside.expect_untouched();
}

// What keeps another run off this run's log: while it is open, the log
// refuses a second writer and a deletion, and lets readers in.
TEST(OpenLog, TheOpenLogRefusesASecondWriterAndADeletion) {
    ScopedTempDir dir;
    TempFolderOverride tmp(dir.path());
    auto opened = open_log();
    ASSERT_TRUE(opened) << opened.error().text();
    const wchar_t* path = as_wchar(opened->path);
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    UniqueFile writer(CreateFileW(path, GENERIC_WRITE, all, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    writer.reset();
    EXPECT_FALSE(DeleteFileW(path));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    EXPECT_TRUE(read_file(opened->path));
}

// Every run leaves its log: the folder keeps the newest ten of them, this
// run's among them, and a log that another run still writes is never
// deleted. Files that only look alike are not the updater's.
TEST(OpenLog, OnlyTheNewestTenLogsStay) {
    ScopedTempDir dir;
    TempFolderOverride tmp(dir.path());
    std::set<std::u16string> old;
    for (std::int64_t s = 1000000001; s <= 1000000012; ++s) {
        ASSERT_TRUE(write_file(dir / log_name(s), "an earlier run\n"));
        old.insert(log_name(s));
    }
    const std::set<std::u16string> others{u"quorvane-updater-notes.log", u"quorvane-updater-1000000000.txt",
                                          u"other-1000000000.log"};
    for (const auto& name : others) ASSERT_TRUE(write_file(dir / name, "not a log of the updater"));

    std::u16string current = open_write_release(dir.path(), "one");
    std::set<std::u16string> expected = others;
    expected.insert(current);
    for (std::int64_t s = 1000000004; s <= 1000000012; ++s) expected.insert(log_name(s));
    EXPECT_EQ(files_in(dir.path()), expected);

    // The oldest one is still being written by its run: it stays, and so
    // do the newest nine besides this run's.
    LiveLog live(dir / log_name(1000000001), "a run that still runs\n");
    std::u16string next = open_write_release(dir.path(), "two");
    expected.erase(log_name(1000000004));
    expected.insert(log_name(1000000001));
    expected.insert(next);
    EXPECT_EQ(files_in(dir.path()), expected);
    EXPECT_EQ(read_file(dir / log_name(1000000001)), "a run that still runs\n");
}

// Links among the logs of earlier runs, older than every log that stays: the
// clean-up deletes the plain logs beyond the newest ten and leaves each link
// where it is, its target whole.
TEST(OpenLog, LinksAmongTheOldLogsStayAndTheirTargetsAreUntouched) {
    LinkTargets outside;
    ScopedTempDir dir;
    UnixLinks links;
    TempFolderOverride tmp(dir.path());
    std::set<std::u16string> expected;
    for (std::int64_t s = 1000000001; s <= 1000000012; ++s) {
        ASSERT_TRUE(write_file(dir / log_name(s), "an earlier run\n"));
        if (s >= 1000000004) expected.insert(log_name(s));
    }
    const std::u16string link = log_name(1000000000), dangling = log_name(999999999), hard = log_name(999999998);
    links.add(dir / link, outside.file);
    links.add(dir / dangling, outside.missing);
    links.add(dir / hard, outside.hard, UnixLinks::Hard);
    ASSERT_TRUE(links.plant());

    std::u16string current = open_write_release(dir.path(), "one");
    expected.insert(current);
    expected.insert(link);
    expected.insert(hard);
    std::set<std::u16string> listed = files_in(dir.path());
    // A dangling link cannot be opened; Wine does not list it.
    listed.erase(dangling);
    EXPECT_EQ(listed, expected);
    outside.expect_untouched();
    EXPECT_EQ(read_file(dir / link), "mine");
}

// Stand-ins for CreateFileW under open_log: the first name of every second
// is refused with `code`, as Windows refuses a name for its own reasons (a
// file pending deletion, one this user may not open), and every attempt is
// counted.
struct RefusedFirstName {
    static inline DWORD code = 0;
    static inline bool every_name = false;
    static inline int attempts = 0;

    static HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE templ) {
        std::wstring name(path);
        bool first = std::regex_search(utf16_to_utf8_lossy(std::u16string(name.begin(), name.end())),
                                       std::regex("quorvane-updater-[0-9]+\\.log$"));
        if (disposition == CREATE_NEW) ++attempts;
        if (disposition == CREATE_NEW && (first || every_name)) {
            SetLastError(code);
            return INVALID_HANDLE_VALUE;
        }
        return CreateFileW(path, access, share, security, disposition, flags, templ);
    }
};

// A name refused because it is in use or not this user's is passed over for
// the next, up to the last of the hundred; any other refusal is the end of it
// and names the path and the system's reason.
TEST(OpenLog, ANameRefusedForItsOwnReasonsIsPassedOverForTheNext) {
    struct Case {
        DWORD code;
        bool every_name;
        int attempts;  // names tried
        bool opened;
    } cases[] = {
        {ERROR_ACCESS_DENIED, false, 2, true},
        {ERROR_SHARING_VIOLATION, false, 2, true},
        {ERROR_FILE_EXISTS, false, 2, true},
        {ERROR_ACCESS_DENIED, true, LOG_NAME_CHOICES, false},
        {ERROR_WRITE_PROTECT, false, 1, false},
        {ERROR_PATH_NOT_FOUND, false, 1, false},
    };
    const OpenLogCalls real = open_log_calls();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << (c.every_name ? " for every name" : ""));
        ScopedTempDir dir;
        TempFolderOverride tmp(dir.path());
        RefusedFirstName::code = c.code;
        RefusedFirstName::every_name = c.every_name;
        RefusedFirstName::attempts = 0;
        open_log_calls().create_file = RefusedFirstName::create_file;
        std::u16string failed;
        std::optional<std::u16string> path;
        {
            auto opened = open_log(&failed);
            if (opened) path = opened->path;
            else EXPECT_EQ(opened.error(), os_code_error(c.code));
        }
        open_log_calls() = real;
        EXPECT_EQ(RefusedFirstName::attempts, c.attempts);
        ASSERT_EQ(path.has_value(), c.opened);
        const std::u16string& tried = path ? *path : failed;
        const std::string name = utf16_to_utf8_lossy(tried.substr(std::min(tried.size(), dir.path().size() + 1)));
        std::string pattern = "quorvane-updater-[0-9]+";
        if (c.attempts > 1) pattern.append("-").append(std::to_string(c.attempts));
        EXPECT_TRUE(std::regex_match(name, std::regex(pattern + "\\.log"))) << name;
        EXPECT_EQ(files_in(dir.path()).size(), c.opened ? 1u : 0u);
    }
}

// Stand-ins for the temporary folder's lookups, each giving a folder of its own.
struct TempLookups {
    static inline std::u16string from_2, from_1;
    static DWORD give(const std::u16string& folder, DWORD size, LPWSTR buffer) {
        const std::u16string with_separator = folder + u"\\";
        if (size <= with_separator.size()) return static_cast<DWORD>(with_separator.size() + 1);
        std::copy(with_separator.begin(), with_separator.end(), buffer);
        buffer[with_separator.size()] = 0;
        return static_cast<DWORD>(with_separator.size());
    }
    static DWORD WINAPI temp_path2(DWORD size, LPWSTR buffer) { return give(from_2, size, buffer); }
    static DWORD WINAPI temp_path(DWORD size, LPWSTR buffer) { return give(from_1, size, buffer); }
};

// As SYSTEM, GetTempPathW gives a folder every user can write, where anyone
// could plant a link at the log's coming names; GetTempPath2W gives one that
// only SYSTEM can. The log goes where GetTempPath2W says whenever the system
// has it (Wine 8 has not, and has no SYSTEM account: stand-ins show both).
TEST(OpenLog, TheLogGoesWhereGetTempPath2WSaysWhereTheSystemHasIt) {
    FARPROC system_has = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W");
    EXPECT_EQ(reinterpret_cast<void*>(open_log_calls().temp_path2), reinterpret_cast<void*>(system_has));

    ScopedTempDir second, first;
    TempLookups::from_2 = second.path();
    TempLookups::from_1 = first.path();
    const OpenLogCalls real = open_log_calls();
    for (bool has_2 : {true, false}) {
        SCOPED_TRACE(has_2 ? "with GetTempPath2W" : "without");
        open_log_calls().temp_path = TempLookups::temp_path;
        open_log_calls().temp_path2 = has_2 ? TempLookups::temp_path2 : nullptr;
        std::u16string path;
        {
            auto opened = open_log();
            open_log_calls() = real;
            ASSERT_TRUE(opened) << opened.error().text();
            path = opened->path;
        }
        const std::u16string& folder = has_2 ? second.path() : first.path();
        EXPECT_EQ(path.substr(0, folder.size() + 1), folder + u"\\") << utf16_to_utf8_lossy(path);
        EXPECT_EQ(files_in(second.path()).size(), has_2 ? 1u : 0u);
        EXPECT_EQ(files_in(first.path()).size(), has_2 ? 0u : 1u);
        for (const auto& dir : {second.path(), first.path()})
            for (const auto& name : files_in(dir)) DeleteFileW(as_wchar(dir + u"\\" + name));
    }
}

TEST(OpenLog, AFileThatCannotBeCreatedNamesItsPathAndTheSystemsReason) {
    ScopedTempDir dir;
    const std::u16string missing = dir / u"missing";
    TempFolderOverride tmp(missing);
    std::u16string failed;
    auto opened = open_log(&failed);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), os_code_error(ERROR_PATH_NOT_FOUND));
    std::string name = utf16_to_utf8_lossy(failed.substr(std::min(failed.size(), missing.size() + 1)));
    EXPECT_EQ(failed.substr(0, missing.size() + 1), missing + u"\\");
    EXPECT_TRUE(std::regex_match(name, std::regex("quorvane-updater-[0-9]+\\.log"))) << utf16_to_utf8_lossy(failed);
}

} // namespace
