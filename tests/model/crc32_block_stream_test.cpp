// CRC-32 and the checksummed block framing.
#include <gtest/gtest.h>

#include <optional>

#include "model/block_stream.h"
#include "model_test_bytes.h"

namespace {

std::uint32_t bitwise_crc32(const Bytes& b) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::uint8_t x : b) {
        c ^= x;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

TEST(Crc32, StandardCheckValues) {
    EXPECT_EQ(crc32(Bytes{}), 0u);
    std::string check = "123456789";
    EXPECT_EQ(crc32(Bytes(check.begin(), check.end())), 0xCBF43926u);
    EXPECT_EQ(crc32(Bytes(32, 0)), 0x190A55ADu);
    EXPECT_EQ(crc32(Bytes(32, 0xFF)), 0xFF6CAB0Bu);
}

TEST(Crc32, MatchesTheBitwiseDefinitionAtEveryLengthAndOffset) {
    Bytes data = pattern(300, 3);
    for (std::size_t offset = 0; offset < 9; ++offset)
        for (std::size_t len = 0; offset + len <= data.size(); len += 1 + len / 8) {
            Bytes part(data.begin() + offset, data.begin() + offset + len);
            ASSERT_EQ(crc32(part), bitwise_crc32(part)) << offset << "+" << len;
        }
}

TEST(Crc32, LongInputsMatchTheBitwiseDefinition) {
    for (std::size_t len : {64u, 127u, 128u, 4096u, 4096u + 12u, 70001u}) {
        Bytes part = pattern(len, static_cast<std::uint8_t>(len));
        EXPECT_EQ(crc32(part), bitwise_crc32(part)) << len;
    }
}

TEST(Crc32, ContinuesAcrossPieces) {
    Bytes data = pattern(1000);
    for (std::size_t cut : {0, 1, 15, 16, 17, 999, 1000})
        EXPECT_EQ(crc32_update(crc32_update(0, data.data(), cut), data.data() + cut, data.size() - cut),
                  crc32(data));
}

TEST(BlockReader, ReadingNothingReadsNoBlock) {
    CountingSource source(block(pattern(10)));
    BlockReader reader(source);
    EXPECT_TRUE(reader.read_exact({}));
    EXPECT_EQ(source.calls, 0u);
}

TEST(BlockReader, ARequestSpansBlocksAndSkipsEmptyOnes) {
    Bytes a = pattern(4096, 1), b = pattern(100, 2), c = pattern(4096, 3);
    Bytes stream = block(a);
    stream << block({}) << block(b) << block({}, {0, 0xFFFFFFFF, 0}) << block(c);
    CountingSource source(stream);
    BlockReader reader(source);
    Bytes out(5000);
    ASSERT_TRUE(reader.read_exact(out));
    Bytes expected = a;
    expected << b << Bytes(c.begin(), c.begin() + 804);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(reader.read_position(), 804u);
    EXPECT_EQ(reader.bytes_left(), 4096u - 804);
    EXPECT_EQ(source.pos, stream.size()) << "no byte beyond the third block";
}

TEST(BlockReader, RejectsBadBlockHeadersAndData) {
    Bytes full = pattern(4096), big = pattern(4097), flipped = pattern(50);
    Bytes good_crc_of_flipped = flipped;
    flipped[20] ^= 0x08;
    struct Case {
        const char* name;
        Bytes stream;
        const char* message;
    } cases[] = {
        {"4097 with its complement", block(big), "Block header size is too large"},
        {"5000 with a wrong complement", block(pattern(5000), {5000, 0x1234, std::nullopt}), "Block header size is corrupt"},
        {"complement of another size", block(pattern(10), {10, ~11u, std::nullopt}), "Block header size is corrupt"},
        {"one flipped bit", block(flipped, {std::nullopt, std::nullopt, crc32(good_crc_of_flipped)}),
         "Block header crc32 check failed"},
    };
    for (auto& c : cases) {
        Bytes stream = block(full);
        stream << c.stream;
        CountingSource source(stream);
        BlockReader reader(source);
        Bytes out(4096 + 10, 0xAA);
        auto r = reader.read_exact(out);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 4096), full) << c.name;
        EXPECT_EQ(Bytes(out.begin() + 4096, out.end()), Bytes(10, 0xAA)) << c.name << ": nothing of the bad block";
    }
    CountingSource exact(block(full));
    BlockReader reader(exact);
    Bytes out(4096);
    ASSERT_TRUE(reader.read_exact(out));
    EXPECT_EQ(out, full);
}

TEST(BlockReader, PassesTheSourcesErrorOnUnchanged) {
    Bytes whole = block(pattern(100));
    for (std::size_t cut : {0, 3, 4, 11, 12, 111}) {
        CountingSource source(Bytes(whole.begin(), whole.begin() + cut));
        BlockReader reader(source);
        Bytes out(100);
        auto r = reader.read_exact(out);
        ASSERT_FALSE(r) << cut;
        EXPECT_EQ(r.error(), Error::other("source ended")) << cut;
    }
}

Bytes written_blocks(const std::vector<Bytes>& pieces, std::uint64_t start = 0) {
    MemoryFile file;
    BlockWriter writer(file, start);
    for (const auto& p : pieces) EXPECT_TRUE(writer.write_all(p));
    auto end = writer.finish();
    EXPECT_TRUE(end);
    Bytes out = file.take();
    EXPECT_EQ(end.value_or(0), start + out.size());
    return out;
}

TEST(BlockWriter, CutsTheStreamIntoFullBlocksAndOneShortOne) {
    Bytes data = pattern(4096 + 1 + 4096);
    auto first = [&](std::size_t n) { return Bytes(data.begin(), data.begin() + n); };
    {
        MemoryFile file;
        BlockWriter writer(file, 0);
        ASSERT_TRUE(writer.write_all(first(4096)));
        EXPECT_EQ(writer.pending(), 0u) << "a full block is complete at once";
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(file.take(), block(first(4096))) << "and finishing adds no block";
    }
    EXPECT_EQ(written_blocks({first(1000), Bytes(data.begin() + 1000, data.begin() + 4097)}), blocks(first(4097)));
    EXPECT_EQ(written_blocks({first(4097)}).size(), 12u + 4096 + 12 + 1);
    EXPECT_TRUE(written_blocks({{}, {}}).empty()) << "no bytes, no block";
}

TEST(BlockWriter, WritesEndOn64KiBFileOffsets) {
    // From offset 448, as a log's blocks begin, in record-sized pieces.
    Bytes data = pattern(300 * 1024 + 77, 4);
    MemoryFile file;
    ASSERT_TRUE(file.seek(448));
    BlockWriter writer(file, 448);
    for (std::size_t at = 0; at < data.size(); at += 157)
        ASSERT_TRUE(writer.write_all(Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + 157))));
    auto end = writer.finish();
    ASSERT_TRUE(end);
    const auto& sizes = file.write_sizes();
    ASSERT_GT(sizes.size(), 4u);
    std::uint64_t offset = 448;
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        offset += sizes[i];
        EXPECT_EQ(offset % (64 * 1024), 0u) << "write " << i;
    }
    offset += sizes.back();
    EXPECT_EQ(*end, offset);
    Bytes out = file.take();
    EXPECT_EQ(Bytes(out.begin() + 448, out.end()), blocks(data));
}

TEST(BlockWriter, AFailedWriteStopsItWithTheFilesError) {
    FailingFile file;
    file.fail_at = 0;
    BlockWriter writer(file, 0);
    ASSERT_TRUE(writer.write_all(pattern(1000))) << "held, nothing written yet";
    auto r = writer.write_all(pattern(70000));
    ASSERT_FALSE(r);
    const Error full = Error::os(112, "There is not enough space on the disk.");
    EXPECT_EQ(r.error(), full);
    EXPECT_EQ(writer.file_error(), full);
    EXPECT_EQ(writer.write_all(pattern(1)).error(), full);
    EXPECT_EQ(writer.finish().error(), full);
    EXPECT_EQ(file.writes, 1u) << "no write after the first failure";
}

TEST(BlockStream, WhatTheWriterWritesTheReaderReads) {
    Bytes data = pattern(3 * 4096 + 77, 9);
    std::vector<Bytes> pieces;
    for (std::size_t at = 0; at < data.size(); at += 1000)
        pieces.emplace_back(data.begin() + at, data.begin() + std::min(data.size(), at + 1000));
    CountingSource source(written_blocks(pieces));
    BlockReader reader(source);
    Bytes out(data.size());
    ASSERT_TRUE(reader.read_exact(out));
    EXPECT_EQ(out, data);
}

} // namespace
