// Whole logs as bytes: header, blocks and records together.
#include <gtest/gtest.h>

#include <cstring>

#include "largest_allocation.h"
#include "model/uninstall_log.h"
#include "model_test_bytes.h"

namespace {

Header sample(std::uint32_t num_recs) {
    Header h;
    h.id = std::string(LOG_ID);
    h.app_id = "app";
    h.app_name = "Quorvane";
    h.version = 1048;
    h.num_recs = num_recs;
    return h;
}

// A log image: header (with `end` as its stored end offset) and the stream in blocks.
Bytes log_image(const Header& h, const Bytes& block_bytes, std::optional<std::uint32_t> end = {}) {
    auto image = build_header(h, end.value_or(static_cast<std::uint32_t>(HEADER_SIZE + block_bytes.size())));
    EXPECT_TRUE(image);
    Bytes b(HEADER_SIZE + block_bytes.size());
    std::memcpy(b.data(), image->data(), HEADER_SIZE);
    if (!block_bytes.empty()) std::memcpy(b.data() + HEADER_SIZE, block_bytes.data(), block_bytes.size());
    return b;
}

TEST(UninstallLog, ShortOrBadHeadersFailAsHeaderErrors) {
    Bytes good = log_image(sample(0), {});
    EXPECT_EQ(parse_uninstall_log(Bytes(good.begin(), good.begin() + 447)).error(),
              Error::header_parse("Failed to read header to buffer"));
    EXPECT_EQ(parse_uninstall_log(Bytes{}).error(), Error::header_parse("Failed to read header to buffer"));
    good[10] ^= 1;
    EXPECT_EQ(parse_uninstall_log(good).error(), Error::header_parse("CRC32 check failed"));
}

TEST(UninstallLog, NoRecordsIsJustTheHeader) {
    Bytes image = log_image(sample(0), {});
    image << Bytes{1, 2, 3};  // never looked at
    auto log = parse_uninstall_log(image);
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->recs.empty());
    auto written = serialize_uninstall_log(sample(0), {});
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 448u);
    EXPECT_EQ(load_le32(&(*written)[328]), 448u);
}

TEST(UninstallLog, RecordsFillingOneBlockGiveA4556ByteFile) {
    std::vector<FileRec> recs = {FileRec{FileRecType::Type81, 1, pattern(2000)},
                                 FileRec{FileRecType::Type20, 2, pattern(4096 - 20 - 2000)}};
    auto written = serialize_uninstall_log(sample(2), recs);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 4556u);
    EXPECT_EQ(load_le32(&(*written)[328]), 4556u);
    auto back = parse_uninstall_log(*written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->recs, recs);
    EXPECT_EQ(back->header.end_offset, 4556u);
}

TEST(UninstallLog, AWrongStoredEndOffsetIsReadAndWrittenRight) {
    Bytes stream = record(0x10, 0, pattern(30));
    Bytes image = log_image(sample(1), blocks(stream), 99999);
    auto log = parse_uninstall_log(image);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->header.end_offset, 99999u);
    auto written = serialize_uninstall_log(log->header, log->recs);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, log_image(sample(1), blocks(stream))) << "only end offset and crc differ";
}

TEST(UninstallLog, ABadBlockFailsWithTheFieldBeingRead) {
    // Three records, the third starting in its own block, whose crc is wrong.
    Bytes first = record(0x10, 0, pattern(4096 - 10 - 14));
    Bytes second = record(0x11, 0, pattern(4));
    Bytes third = record(0x20, 0, pattern(8));
    Bytes stream = block(first);
    stream << block(second) << block(third, {std::nullopt, std::nullopt, 0x1234});
    auto r = parse_uninstall_log(log_image(sample(3), stream));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::file_rec_parse("Failed to parse file rec typ"));
    EXPECT_TRUE(parse_uninstall_log(log_image(sample(2), stream))) << "two records never reach the bad block";
}

TEST(UninstallLog, ClaimedSizesDoNotDriveAllocation) {
    // Four billion records in 500 bytes, and a record claiming the 128 MiB
    // maximum with 5000 bytes behind it (so that it runs across blocks): both
    // fail as damaged files, and what the record costs is bounded by the
    // bytes that are there, not by its claim.
    Bytes stream = record(0x10, 0, pattern(20));
    auto many = parse_uninstall_log(log_image(sample(0xFFFFFFFF), blocks(stream)));
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error(), Error::file_rec_parse("Failed to parse file rec typ"));
    Bytes huge = le16(0x10);
    huge << le32(0) << le32(MAX_FILE_REC_DATA_SIZE) << pattern(5000);
    const Bytes image = log_image(sample(1), blocks(huge));
    const Error damaged = Error::file_rec_parse("Failed to parse file rec data");
    constexpr std::size_t BOUND = 1 << 20;
    {
        LargestAllocation largest;
        EXPECT_EQ(parse_uninstall_log(image).error(), damaged);
        EXPECT_LT(largest.bytes(), BOUND) << "reading the whole log";
    }
    {
        LargestAllocation largest;
        EXPECT_EQ(rewrite_log_bytes(image, u"C:\\App\\_").error(), damaged);
        EXPECT_LT(largest.bytes(), BOUND) << "the streamed rewrite";
    }
    // A record of 2 MiB that is really there costs what it holds.
    Bytes real = record(0x10, 0, pattern(2 << 20));
    LargestAllocation largest;
    ASSERT_TRUE(parse_uninstall_log(log_image(sample(1), blocks(real))));
    EXPECT_GE(largest.bytes(), std::size_t{2} << 20);
}

TEST(UninstallLog, ReservedHeaderBytesSurviveARewrite) {
    Header h = sample(1);
    h.reserved[0] = 0x2A;
    h.reserved[4] = 0x01;
    Bytes stream = record(0x8C, 5, {});
    auto log = parse_uninstall_log(log_image(h, blocks(stream)));
    ASSERT_TRUE(log);
    EXPECT_EQ(log->header.reserved, h.reserved);
    auto written = serialize_uninstall_log(log->header, log->recs);
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)[336], 0x2A);
    EXPECT_EQ((*written)[340], 0x01);
    EXPECT_TRUE(parse_uninstall_log(*written));
}

TEST(UninstallLog, NumRecsIsWrittenAsTheHeaderSays) {
    auto written = serialize_uninstall_log(sample(5), {FileRec{FileRecType::Type10, 0, {}}});
    ASSERT_TRUE(written);
    EXPECT_EQ(load_le32(&(*written)[324]), 5u);
    auto too_long = sample(0);
    too_long.app_name = std::string(200, 'x');
    EXPECT_EQ(serialize_uninstall_log(too_long, {}).error(),
              Error::header_write("Failed to write header app name to buffer"));
}

} // namespace

namespace {

// The pass meets a full disk long before a damaged record near the end; it
// still reports as reading, rebasing and then writing the whole log would:
// the read error, else the rebase error, else the write error with the
// system's reason beside it.
TEST(UninstallLog, ThePassReportsTheEarliestStageWhateverItMetFirst) {
    std::vector<FileRec> recs;
    for (int i = 0; i < 2000; ++i) recs.push_back({FileRecType::Type82, 0, strings({u"C:\\App\\_\\file.dll", u""})});
    auto log_with = [&](std::vector<FileRec> tail) {
        std::vector<FileRec> all = recs;
        all.insert(all.end(), tail.begin(), tail.end());
        Header h = sample(static_cast<std::uint32_t>(all.size()));
        auto bytes = serialize_uninstall_log(h, all);
        EXPECT_TRUE(bytes);
        return bytes.value_or(Bytes{});
    };
    Bytes damaged_end = log_with({});
    damaged_end.back() ^= 0x01;
    const Error full = Error::os(112, "There is not enough space on the disk.");
    struct Case {
        const char* name;
        Bytes log;
        RewriteStage stage;
        std::optional<Error> error;  // none: a write error of whichever field met the full disk
        std::optional<Error> cause;
    } cases[] = {
        {"only the disk", log_with({}), RewriteStage::Write, std::nullopt, full},
        {"and an undecodable record", log_with({{FileRecType::Type81, 0, {0xFD}}}), RewriteStage::Rebase,
         Error::string_decode("Invalid file rec string header"), std::nullopt},
        {"and a damaged block", damaged_end, RewriteStage::Read, parse_uninstall_log(damaged_end).error(),
         std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.log.size(), 70000u) << "past the first 64 KiB write";
        MemoryFile in(c.log);
        FailingFile out;
        out.fail_at = 0;
        LogReader reader(in);
        auto header = reader.read_header();
        ASSERT_TRUE(header);
        Result<LogWriter> writer = LogWriter::start(out);
        RebaseCounts counts;
        auto failure = rewrite_records(reader, *header, writer, u"C:\\App\\_", counts);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->stage, c.stage);
        if (c.error) {
            EXPECT_EQ(failure->error, *c.error);
        } else {
            EXPECT_EQ(failure->error.kind(), ErrorKind::FileRecWrite);
        }
        EXPECT_EQ(failure->cause, c.cause);
        EXPECT_EQ(out.writes, 1u) << "nothing written after the first failure";
    }
}

} // namespace
