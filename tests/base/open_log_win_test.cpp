// The update run's log file, opened for real in a temporary folder of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <set>

#include "base/log.h"
#include "base/log_files.h"
#include "base/os_error.h"
#include "base/system_time.h"
#include "win_test_support.h"

namespace {

// Points GetTempPathW at `folder` for as long as it lives.
class TempFolderOverride {
public:
    explicit TempFolderOverride(const std::u16string& folder) {
        SetEnvironmentVariableW(L"TMP", reinterpret_cast<const wchar_t*>(folder.c_str()));
    }
    ~TempFolderOverride() { SetEnvironmentVariableW(L"TMP", old_ ? reinterpret_cast<const wchar_t*>(old_->c_str()) : nullptr); }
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
    return widen(log_file_name_choice(seconds, choice));
}

// A log that another updater is still writing: open for writing, shared for
// reading only, as open_log holds its own.
class LiveLog {
public:
    LiveLog(const std::u16string& path, const std::string& records)
        : h_(CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        EXPECT_NE(h_, INVALID_HANDLE_VALUE) << narrow(path);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(h_, records.data(), static_cast<DWORD>(records.size()), &written, nullptr));
    }
    ~LiveLog() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    LiveLog(const LiveLog&) = delete;
    LiveLog& operator=(const LiveLog&) = delete;

private:
    HANDLE h_;
};

std::set<std::u16string> files_in(const std::u16string& folder) {
    std::set<std::u16string> names;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(reinterpret_cast<const wchar_t*>((folder + u"\\*").c_str()), &fd);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::u16string name(reinterpret_cast<const char16_t*>(fd.cFileName));
        if (name != u"." && name != u"..") names.insert(name);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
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

TEST(OpenLog, AnEarlierRunsFileOfTheSameSecondIsEmptiedAndRewritten) {
    ScopedTempDir dir;
    TempFolderOverride tmp(dir.path());
    // Whichever second open_log lands in, an earlier run left a longer file there.
    const std::int64_t now = unix_seconds_now();
    const std::string stale(5000, 'x');
    for (std::int64_t s = now; s <= now + 2; ++s) ASSERT_TRUE(write_file(dir / log_name(s), stale));

    std::u16string path;
    {
        auto opened = open_log();
        ASSERT_TRUE(opened) << opened.error().text();
        path = opened->path;
        opened->log.info("Starting update, silent = false");
    }  // released: everything is written and the file closed
    std::smatch m;
    std::string name = narrow(path.substr(dir.path().size() + 1));
    ASSERT_TRUE(std::regex_match(name, m, std::regex("quorvane-updater-([0-9]+)\\.log"))) << narrow(path);
    EXPECT_EQ(path, dir / widen(name));
    const std::int64_t seconds = std::stoll(m[1]);
    EXPECT_GE(seconds, now);
    EXPECT_LE(seconds, now + 2);
    auto text = read_file(path);
    ASSERT_TRUE(text);
    EXPECT_TRUE(std::regex_match(*text, std::regex("[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} "
                                                   "INFO Starting update, silent = false\n")))
        << *text;
}

// Two updaters started in one second: the second must not empty the log
// that the first still writes, and takes the next name of that second
// instead, one that Setup's search for "quorvane-updater-*.log" finds.
TEST(OpenLog, ALogThatAnotherRunStillWritesKeepsItsRecordsAndTheRunTakesTheNextName) {
    for (int taken : {1, 2}) {
        SCOPED_TRACE(taken);
        ScopedTempDir dir;
        TempFolderOverride tmp(dir.path());
        // Whichever second open_log lands in, other runs write its first names.
        const std::int64_t now = unix_seconds_now();
        std::vector<std::unique_ptr<LiveLog>> live;
        for (std::int64_t s = now; s <= now + 2; ++s)
            for (int choice = 1; choice <= taken; ++choice)
                live.push_back(std::make_unique<LiveLog>(dir / log_name(s, choice),
                                                         "records of the run " + std::to_string(choice) + "\n"));

        std::u16string name = open_write_release(dir.path(), "Starting update, silent = false");
        std::smatch m;
        std::string text = narrow(name);
        ASSERT_TRUE(std::regex_match(text, m, std::regex("quorvane-updater-([0-9]+)-([0-9]+)\\.log"))) << text;
        EXPECT_EQ(std::stoi(m[2]), taken + 1);
        const std::int64_t seconds = std::stoll(m[1]);
        EXPECT_GE(seconds, now);
        EXPECT_LE(seconds, now + 2);
        auto own = read_file(dir / name);
        ASSERT_TRUE(own);
        EXPECT_TRUE(own->ends_with(" INFO Starting update, silent = false\n")) << *own;
        for (std::int64_t s = now; s <= now + 2; ++s)
            for (int choice = 1; choice <= taken; ++choice)
                EXPECT_EQ(read_file(dir / log_name(s, choice)), "records of the run " + std::to_string(choice) + "\n");
    }
}

// What keeps another run off this run's log: while it is open, the log
// refuses a second writer and a deletion, and lets readers in.
TEST(OpenLog, TheOpenLogRefusesASecondWriterAndADeletion) {
    ScopedTempDir dir;
    TempFolderOverride tmp(dir.path());
    auto opened = open_log();
    ASSERT_TRUE(opened) << opened.error().text();
    const wchar_t* path = reinterpret_cast<const wchar_t*>(opened->path.c_str());
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE writer = CreateFileW(path, GENERIC_WRITE, all, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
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
    // (In the first run's second, this run took over its ended log.)
    if (next != current) expected.erase(log_name(1000000004));
    expected.insert(log_name(1000000001));
    expected.insert(next);
    EXPECT_EQ(files_in(dir.path()), expected);
    EXPECT_EQ(read_file(dir / log_name(1000000001)), "a run that still runs\n");
}

TEST(OpenLog, AFileThatCannotBeCreatedNamesItsPathAndTheSystemsReason) {
    ScopedTempDir dir;
    const std::u16string missing = dir / u"missing";
    TempFolderOverride tmp(missing);
    std::u16string failed;
    auto opened = open_log(&failed);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), os_error(ERROR_PATH_NOT_FOUND));
    std::string name = narrow(failed.substr(std::min(failed.size(), missing.size() + 1)));
    EXPECT_EQ(failed.substr(0, missing.size() + 1), missing + u"\\");
    EXPECT_TRUE(std::regex_match(name, std::regex("quorvane-updater-[0-9]+\\.log"))) << narrow(failed);
}

} // namespace
