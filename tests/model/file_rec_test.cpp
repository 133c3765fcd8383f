// One file record read from and written to the block stream.
#include <gtest/gtest.h>

#include "model/block_stream.h"
#include "model/filerec/file_rec.h"
#include "model_test_bytes.h"

namespace {

// The stream is gone when this returns, so the result must own its data. The overload that takes a
// spill buffer returns data that may lie in the stream's block, and would not do here.
Result<FileRec> read_one(const Bytes& stream_bytes) {
    BlockStream s(stream_bytes);
    return read_file_rec(s.blocks);
}

// Starts the writer at offset 0 of an empty file. The last block is usually not full, so finish()
// has to run before take(), or the bytes still held by the writer would be missing from the
// result.
Bytes written(const FileRec& rec) {
    MemoryFile file;
    BlockWriter writer(file, 0);
    EXPECT_TRUE(write_file_rec(writer, rec));
    EXPECT_TRUE(writer.finish());
    return file.take();
}

TEST(FileRec, ReadsAndWritesItsBytesUnchanged) {
    // A record has 10 bytes before its data: 2 of type, 4 of extra data, 4 of size. So 4086 data
    // bytes fill one block of 4096 exactly, 4087 push a single byte into a second block, and 9000
    // make 9010 bytes, which need three blocks.
    for (std::size_t size : {0u, 1u, 4086u, 4087u, 9000u}) {
        Bytes raw = record(0x82, 0xDEADBEEF, pattern(size));
        auto rec = read_one(blocks(raw));
        ASSERT_TRUE(rec) << size << ": " << rec.error().text();
        EXPECT_EQ(rec->typ, FileRecType::Type82);
        EXPECT_EQ(rec->extra_data, 0xDEADBEEFu);
        EXPECT_EQ(rec->data, pattern(size));
        EXPECT_EQ(written(*rec), blocks(raw)) << size;
    }
    // An empty record still costs a block header of 12 bytes and its own 10 bytes.
    EXPECT_EQ(written(FileRec{FileRecType::Type01, 0, {}}).size(), 12u + 10);
}

TEST(FileRec, ARecordRunsOnAcrossBlocks) {
    Bytes before = pattern(3000, 5);
    Bytes raw = record(0x81, 7, pattern(9000, 6));
    Bytes stream = before;
    // The record takes 9010 bytes from offset 3000, so it ends at 12010. The padding of 278 bytes
    // fills the third block, and the record starts and ends inside blocks rather than at their
    // edges.
    stream << raw << pattern(4096 * 3 - 3000 - raw.size(), 8);
    BlockStream s(blocks(stream));
    Bytes skip(3000);
    ASSERT_TRUE(s.blocks.read_exact(skip));
    auto rec = read_file_rec(s.blocks);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->data, pattern(9000, 6));
    // The position counts from the start of the current block: 12010 - 2 * 4096 = 3818. It shows
    // that the reader took nothing beyond the record.
    EXPECT_EQ(s.blocks.read_position(), 3818u);
}

TEST(FileRec, AcceptsTheSeventeenTypesOnly) {
    // The counter must be wider than 16 bits: a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (unsigned v = 0; v <= 0xFFFF; ++v) {
        bool valid = v == 0x01 || v == 0x10 || v == 0x11 || v == 0x20 || (v >= 0x80 && v <= 0x8C);
        ASSERT_EQ(file_rec_type(static_cast<std::uint16_t>(v)).has_value(), valid) << std::hex << v;
    }
    // 0x181 has the low byte of a valid type, so it catches a reader that drops the high byte.
    for (std::uint16_t bad : {0x00, 0x21, 0x8D, 0x181}) {
        auto rec = read_one(blocks(record(bad, 0, pattern(5))));
        ASSERT_FALSE(rec);
        EXPECT_EQ(rec.error(), Error::file_rec_parse("Failed to parse file rec typ")) << bad;
    }
    EXPECT_TRUE(is_path_record(FileRecType::Type81));
    EXPECT_TRUE(is_path_record(FileRecType::Type82));
    EXPECT_FALSE(is_path_record(FileRecType::Type83));
}

TEST(FileRec, EachFieldHasItsOwnReadError) {
    Bytes raw = record(0x83, 1, pattern(20));
    struct Case {
        std::size_t cut;  // stream bytes kept
        const char* message;
    } cases[] = {
        {0, "Failed to parse file rec typ"},
        {1, "Failed to parse file rec typ"},
        {2, "Failed to parse file rec extra data"},
        {5, "Failed to parse file rec extra data"},
        {6, "Failed to parse file rec data size"},
        {9, "Failed to parse file rec data size"},
        {10, "Failed to parse file rec data"},
        {29, "Failed to parse file rec data"},
    };
    // The fields start at 0, 2, 6 and 10, and the whole record is 30 bytes. The cuts fall at a
    // field's start or one byte before its end: 29 lacks just the last data byte.
    for (auto& c : cases) {
        auto rec = read_one(block(Bytes(raw.begin(), raw.begin() + c.cut)));
        ASSERT_FALSE(rec) << c.cut;
        EXPECT_EQ(rec.error(), Error::file_rec_parse(c.message)) << c.cut;
    }
    // A bad block met while the extra data is read is that field's failure.
    Bytes stream = block(Bytes(raw.begin(), raw.begin() + 3));
    // The good block holds the type and one byte of the extra data. The other three bytes need the
    // second block, whose stored crc is forced to 0.
    stream << block(Bytes(raw.begin() + 3, raw.end()), {std::nullopt, std::nullopt, 0});
    EXPECT_EQ(read_one(stream).error(), Error::file_rec_parse("Failed to parse file rec extra data"));
}

TEST(FileRec, DataSizeLimitIsCheckedBeforeAnyData) {
    Bytes at_limit = le16(0x83);
    at_limit << le32(0) << le32(MAX_FILE_REC_DATA_SIZE) << pattern(100);
    EXPECT_EQ(read_one(block(at_limit)).error(), Error::file_rec_parse("Failed to parse file rec data"))
        << "the size passes, the missing data fails";
    Bytes over = le16(0x83);
    // No data follows the size, so a reader that tried the data first would give the missing data
    // error instead.
    over << le32(0) << le32(MAX_FILE_REC_DATA_SIZE + 1);
    EXPECT_EQ(read_one(block(over)).error(), Error::file_rec_parse("File rec data size too large"));
}

// The writer sends blocks to the file when they reach a 64 KiB offset; with
// a block that ends there one byte into a field, that field's write is the
// one that meets the full disk.
TEST(FileRec, WriteErrorsNameTheField) {
    FileRec rec{FileRecType::Type85, 3, pattern(10)};
    struct Case {
        std::size_t offset;  // of the field in the record
        const char* message;
    } cases[] = {{0, "Failed to write file rec typ to buffer"},
                 {2, "Failed to write file rec extra data to buffer"},
                 {6, "Failed to write file rec data size to buffer"},
                 {10, "Failed to write file rec data to buffer"}};
    for (auto& c : cases) {
        FailingFile file;
        file.fail_at = 0;
        // A block takes 12 + 4096 bytes, so one that starts here ends exactly at 65536.
        BlockWriter writer(file, 64 * 1024 - 12 - 4096);
        // Leaves room for the fields before the tested one and for its first byte. For offset 2
        // that is 4093 bytes of filling, then two type bytes, and the first extra data byte
        // completes the block.
        ASSERT_TRUE(writer.write_all(pattern(4096 - c.offset - 1)));
        auto r = write_file_rec(writer, rec);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error(), Error::file_rec_write(c.message));
        // The filling alone has caused no write, and after the failed one the writer does not try
        // again.
        EXPECT_EQ(file.writes, 1u);
    }
}

// The pass reads each record where it lies: in its block, or gathered into
// the one reused spill buffer when it runs across blocks.
TEST(FileRec, RecordsAreReadInPlaceOrGatheredWithoutLeftovers) {
    Bytes stream = record(0x82, 1, pattern(5000, 2));
    stream << record(0x10, 2, pattern(3, 3)) << record(0x8C, 3, {}) << record(0x81, 4, pattern(4000, 5));
    BlockStream s(blocks(stream));
    std::vector<std::uint8_t> spill;
    struct Expected {
        FileRec rec;
        bool gathered;
    } expected[] = {{FileRec{FileRecType::Type82, 1, pattern(5000, 2)}, true},
                    {FileRec{FileRecType::Type10, 2, pattern(3, 3)}, false},
                    {FileRec{FileRecType::Type8C, 3, {}}, false},
                    {FileRec{FileRecType::Type81, 4, pattern(4000, 5)}, true}};
    for (auto& e : expected) {
        auto rec = read_file_rec(s.blocks, spill);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->typ, e.rec.typ);
        EXPECT_EQ(rec->extra_data, e.rec.extra_data);
        EXPECT_EQ(Bytes(rec->data.begin(), rec->data.end()), e.rec.data);
        // Empty data is left out because its pointer says nothing about where the record was read.
        EXPECT_EQ(!rec->data.empty() && rec->data.data() == spill.data(), e.gathered);
    }
}

} // namespace
