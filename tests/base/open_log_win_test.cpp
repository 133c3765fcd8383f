// The update run's log file, opened for real in a temporary folder of the test's own.
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "base/log.h"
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

std::u16string log_name(std::int64_t seconds) { return widen(log_file_name(seconds)); }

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
