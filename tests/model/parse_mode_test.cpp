// quorvane-updater.exe --parse FILE, run for real under Wine on the real logs.
#include <gtest/gtest.h>

#include "base/os_error.h"
#include "win_test_support.h"

namespace {

// Both paths are quoted, so a space in either does not split it into two arguments.
CapturedRun parse(const std::u16string& log_path) {
    return run_captured(quote_argument(wine_path(QV_UPDATER_EXE)) + u" --parse " + quote_argument(log_path));
}

std::u16string fixture(const std::string& name) { return wine_path(std::string(QV_TEST_DATA_DIR) + "/unins/" + name); }

// Counts of the real logs; the lines come in ascending order of type.
const char* const COMMON_TYPES_BEFORE = "Records 0x10 1\nRecords 0x11 1\nRecords 0x20 1\nRecords 0x80 1\n";
// Kept apart from the types before it because the counts of 0x81 and 0x82, which differ between
// the logs, are printed in between. The two common parts add up to 4 + 8 = 12 records: with 10 + 9
// path records that gives the 31 of the first two headers, and with 12 + 10 the 34 of the third.
const char* const COMMON_TYPES_AFTER =
    "Records 0x84 1\nRecords 0x85 1\nRecords 0x86 2\nRecords 0x88 1\nRecords 0x89 1\nRecords 0x8b 1\nRecords 0x8c 1\n";

TEST(ParseMode, PrintsTheHeaderAndTheRecordCountsOfEachRealLog) {
    struct Case {
        const char* file;
        std::string header, path_counts;
    } cases[] = {
        {"a-plain32.unins000.dat",
         "Header, id: Inno Setup Uninstall Log (b), app id: {6A1C7F1E-2B1D-4C55-9E55-0F0A0B0C0D0E}, app name: "
         "Quorvane, version: 1048, num recs: 31, end offset: 5689, flags: 0xa1, crc: 0x3215f804\n",
         "Records 0x81 10\nRecords 0x82 9\n"},
        {"b-mode64.unins000.dat",
         "Header, id: Inno Setup Uninstall Log (b) 64-bit, app id: {6A1C7F1E-2B1D-4C55-9E55-0F0A0B0C0D0E}, app "
         "name: Quorvane, version: 1048, num recs: 31, end offset: 5689, flags: 0xa1, crc: 0xfe1fb1c3\n",
         "Records 0x81 10\nRecords 0x82 9\n"},
        {"c-update-fresh.unins000.dat",
         "Header, id: Inno Setup Uninstall Log (b), app id: {6A1C7F1E-2B1D-4C55-9E55-0F0A0B0C0D0E}, app name: "
         "Quorvane, version: 1048, num recs: 34, end offset: 6433, flags: 0xa1, crc: 0x9b0b2764\n",
         "Records 0x81 12\nRecords 0x82 10\n"},
    };
    for (auto& c : cases) {
        CapturedRun r = parse(fixture(c.file));
        EXPECT_EQ(r.exit_code, 0u) << c.file;
        // The whole output is compared, so an extra line, a missing one or another order fails
        // too.
        EXPECT_EQ(r.out, c.header + COMMON_TYPES_BEFORE + c.path_counts + COMMON_TYPES_AFTER) << c.file;
        EXPECT_EQ(r.err, "") << c.file;
    }
}

TEST(ParseMode, AnUnreadableLogGivesItsErrorOnStandardError) {
    ScopedTempDir dir;
    std::string whole = read_file(fixture("a-plain32.unins000.dat")).value_or("");
    // A file that could not be read gives an empty string. Stopping here keeps the index 40 and
    // the cuts below within the text.
    ASSERT_EQ(whole.size(), 5689u);
    std::string bad_crc = whole;
    bad_crc[40] ^= 0x20;
    // The header of 448 bytes is whole in this file, so the error comes from the records. The next
    // file ends inside the header.
    ASSERT_TRUE(write_file(dir / u"cut.dat", whole.substr(0, 1000)));
    ASSERT_TRUE(write_file(dir / u"short.dat", whole.substr(0, 300)));
    ASSERT_TRUE(write_file(dir / u"crc.dat", bad_crc));
    struct Case {
        std::u16string file;
        std::string err;
    } cases[] = {
        {dir / u"cut.dat", "FileRec parse error: Failed to parse file rec typ\n"},
        {dir / u"short.dat", "Header parse error: Failed to read header to buffer\n"},
        {dir / u"crc.dat", "Header parse error: CRC32 check failed\n"},
        {dir / u"missing.dat", os_error(ERROR_FILE_NOT_FOUND).text() + "\n"},
    };
    // The file missing.dat is named but was not written, so its case gives the system's own error
    // text.
    for (auto& c : cases) {
        CapturedRun r = parse(c.file);
        EXPECT_EQ(r.exit_code, 1u) << narrow(c.file);
        EXPECT_EQ(r.err, c.err) << narrow(c.file);
        // Nothing is printed before the whole log has been read: cut.dat has a good header, yet
        // standard output stays empty when its records fail.
        EXPECT_EQ(r.out, "") << narrow(c.file);
    }
}

} // namespace
