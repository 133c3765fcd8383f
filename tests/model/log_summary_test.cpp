// The parse mode's text, natively: the summary of each real log and the
// errors of unreadable ones, including a count the file cannot hold.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/text.h"
#include "model/log_summary.h"
#include "model/uninstall_log.h"
#include "model_test_bytes.h"

namespace {

Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/unins/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result<std::string> parse_mode_text(const Bytes& bytes) {
    MemoryFile file(bytes);
    auto summary = summarize_uninstall_log_from(file);
    if (!summary) return fail(summary.error());
    return summary_text(*summary);
}

// Counts of the real logs; the lines come in ascending order of type.
const char* const COMMON_TYPES_BEFORE = "Records 0x10 1\nRecords 0x11 1\nRecords 0x20 1\nRecords 0x80 1\n";
const char* const COMMON_TYPES_AFTER =
    "Records 0x84 1\nRecords 0x85 1\nRecords 0x86 2\nRecords 0x88 1\nRecords 0x89 1\nRecords 0x8b 1\nRecords 0x8c 1\n";

TEST(LogSummary, PrintsTheHeaderAndTheRecordCountsOfEachRealLog) {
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
        auto text = parse_mode_text(fixture(c.file));
        ASSERT_TRUE(text) << c.file << ": " << text.error().text();
        EXPECT_EQ(*text, c.header + COMMON_TYPES_BEFORE + c.path_counts + COMMON_TYPES_AFTER) << c.file;
    }
}

TEST(LogSummary, ALogWithoutRecordsIsTheHeaderLineAlone) {
    Header h;
    h.id = std::string(LOG_ID);
    h.version = 1055;
    auto bytes = serialize_uninstall_log(h, {});
    ASSERT_TRUE(bytes);
    auto text = parse_mode_text(*bytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Header, id: Inno Setup Uninstall Log (b), app id: , app name: , version: 1055, num recs: 0, "
                     "end offset: 448, flags: 0x0, crc: 0x" + hex_lower(load_le32(&(*bytes)[444])) + "\n");
}

TEST(LogSummary, UnreadableLogsGiveTheirError) {
    Bytes whole = fixture("a-plain32.unins000.dat");
    ASSERT_EQ(whole.size(), 5689u);
    Bytes bad_crc = whole;
    bad_crc[40] ^= 0x20;
    // Four billion records claimed by a log that holds 31.
    Bytes huge_count = whole;
    store_le32(&huge_count[324], 0xFFFFFFFF);
    store_le32(&huge_count[444], crc32(std::span(huge_count).first(444)));
    Bytes newer = whole;
    store_le32(&newer[320], 1056);
    store_le32(&newer[444], crc32(std::span(newer).first(444)));
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"cut", Bytes(whole.begin(), whole.begin() + 1000), "FileRec parse error: Failed to parse file rec typ"},
        {"short", Bytes(whole.begin(), whole.begin() + 300), "Header parse error: Failed to read header to buffer"},
        {"crc", bad_crc, "Header parse error: CRC32 check failed"},
        {"huge count", huge_count, "FileRec parse error: Failed to parse file rec typ"},
        {"version 1056", newer, "Header parse error: Header version not supported"},
    };
    for (auto& c : cases) {
        auto text = parse_mode_text(c.bytes);
        ASSERT_FALSE(text) << c.name;
        EXPECT_EQ(text.error().text(), c.error) << c.name;
    }
}

} // namespace
