// quorvane-updater.exe --parse FILE, run for real under Wine on the real logs.
#include <gtest/gtest.h>

#include "base/os_error.h"
#include "fixture_summaries.h"
#include "win_test_support.h"

namespace {

// Both paths are quoted, so a space in either one does not split it into two arguments.
CapturedRun parse(const std::u16string& log_path) {
    return run_captured(quote_argument(wine_path(QV_UPDATER_EXE)) + u" --parse " + quote_argument(log_path));
}

std::u16string fixture(const std::string& name) { return wine_path(std::string(QV_TEST_DATA_DIR) + "/unins/" + name); }

TEST(ParseMode, PrintsTheHeaderAndTheRecordCountsOfEachRealLog) {
    for (auto& c : FIXTURE_SUMMARIES) {
        CapturedRun r = parse(fixture(c.file));
        EXPECT_EQ(r.exit_code, 0u) << c.file;
        EXPECT_EQ(r.out, c.text) << c.file;
        EXPECT_EQ(r.err, "") << c.file;
    }
}

TEST(ParseMode, AnUnreadableLogGivesItsErrorOnStandardError) {
    ScopedTempDir dir;
    // A fixture that can't be read becomes an empty string, and the size check then ends the test
    // before bad_crc[40] is touched.
    std::string whole = read_file(fixture("a-plain32.unins000.dat")).value_or("");
    ASSERT_EQ(whole.size(), 5689u);
    std::string bad_crc = whole;
    // One flipped bit keeps the length, so this copy differs from the good log in content only.
    bad_crc[40] ^= 0x20;
    ASSERT_TRUE(write_file(dir / u"cut.dat", whole.substr(0, 1000)));
    // A log's blocks begin at offset 448: 300 bytes end before that, inside the header, while the
    // 1000 above end after it, among the records.
    ASSERT_TRUE(write_file(dir / u"short.dat", whole.substr(0, 300)));
    ASSERT_TRUE(write_file(dir / u"crc.dat", bad_crc));
    struct Case {
        std::u16string file;
        std::string err;
    } cases[] = {
        {dir / u"cut.dat", "FileRec parse error: Failed to parse file rec typ\n"},
        {dir / u"short.dat", "Header parse error: Failed to read header to buffer\n"},
        {dir / u"crc.dat", "Header parse error: CRC32 check failed\n"},
        {dir / u"missing.dat", os_code_error(ERROR_FILE_NOT_FOUND).text() + "\n"},
    };
    for (auto& c : cases) {
        CapturedRun r = parse(c.file);
        EXPECT_EQ(r.exit_code, 1u) << utf16_to_utf8_lossy(c.file);
        EXPECT_EQ(r.err, c.err) << utf16_to_utf8_lossy(c.file);
        // Holds for cut.dat too, whose header is whole: a log that fails later on must not leave
        // part of a summary behind.
        EXPECT_EQ(r.out, "") << utf16_to_utf8_lossy(c.file);
    }
}

} // namespace
