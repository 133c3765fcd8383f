// The parse mode's text, natively: the summary of each real log and the
// errors of unreadable ones, including a count the file cannot hold.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/text.h"
#include "fixture_summaries.h"
#include "model/log_summary.h"
#include "model/uninstall_log.h"
#include "model_test_bytes.h"

namespace {

Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/unins/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Goes from bytes to text without a process, and hands on the error of the summary unchanged, so
// the tests can compare its exact wording.
Result<std::string> parse_mode_text(const Bytes& bytes) {
    MemoryFile file(bytes);
    auto summary = summarize_uninstall_log_from(file);
    if (!summary) return fail(summary.error());
    return summary_text(*summary);
}

TEST(LogSummary, PrintsTheHeaderAndTheRecordCountsOfEachRealLog) {
    for (auto& c : FIXTURE_SUMMARIES) {
        auto text = parse_mode_text(fixture(c.file));
        ASSERT_TRUE(text) << c.file << ": " << text.error().text();
        EXPECT_EQ(*text, c.text) << c.file;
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
    // With no records there are no blocks, so the log ends with its header at 448. The crc depends
    // on the header's other bytes and is taken from the last four of the written image.
    EXPECT_EQ(*text, "Header, id: Inno Setup Uninstall Log (b), app id: , app name: , version: 1055, num recs: 0, "
                     "end offset: 448, flags: 0x0, crc: 0x" + hex_lower(load_le32(&(*bytes)[444])) + "\n");
}

TEST(LogSummary, UnreadableLogsGiveTheirError) {
    Bytes whole = fixture("a-plain32.unins000.dat");
    ASSERT_EQ(whole.size(), 5689u);
    Bytes bad_crc = whole;
    // Byte 40 lies in the 64-byte id field. The changed bit still leaves valid UTF-8 there, so
    // parsing gets as far as the crc check.
    bad_crc[40] ^= 0x20;
    // Four billion records claimed by a log that holds 31.
    Bytes huge_count = whole;
    // The count is stored at 324. With the crc renewed the header is accepted, and the failure
    // comes when the blocks run out and a 32nd record's type is asked for.
    store_le32(&huge_count[324], 0xFFFFFFFF);
    store_le32(&huge_count[444], crc32(std::span(huge_count).first(444)));
    Bytes newer = whole;
    // One above the highest version that is read, again with a renewed crc so that the version
    // check is reached.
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
    // The log cut at 1000 keeps its whole header but only part of the first block, so the first
    // record already fails at its type. At 300 bytes not even the 448 of the header are there.
    for (auto& c : cases) {
        auto text = parse_mode_text(c.bytes);
        ASSERT_FALSE(text) << c.name;
        EXPECT_EQ(text.error().text(), c.error) << c.name;
    }
}

} // namespace
