// CRC-32 and the checksummed block framing.
#include <gtest/gtest.h>

#include <optional>

#include "model/block_stream.h"
#include "model_test_bytes.h"

namespace {

// The plain definition of CRC-32, one bit at a time, which the tests use as the reference for
// crc32(). It starts from all ones and inverts the result, so no input gives ~0xFFFFFFFF = 0.
std::uint32_t bitwise_crc32(const Bytes& b) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::uint8_t x : b) {
        c ^= x;
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit. It is in reflected form, which goes with the shift to
        // the right.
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
    // Lengths 0 to 8 are each tried, then the step widens: 8 is followed by 10, and 16 by 19.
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
    // The value carried between calls is a finished checksum, with 0 for nothing read so far. Cuts
    // 0 and 1000 make one piece empty, which must leave the value as it is.
    for (std::size_t cut : {0, 1, 15, 16, 17, 999, 1000})
        EXPECT_EQ(crc32_update(crc32_update(0, data.data(), cut), data.data() + cut, data.size() - cut),
                  crc32(data));
}

TEST(BlockReader, ReadingNothingReadsNoBlock) {
    // A good block is waiting, so a read count of 0 shows that an empty request doesn't load one
    // ahead of need.
    BlockStream s(block(pattern(10)));
    EXPECT_TRUE(s.blocks.read_exact({}));
    std::vector<std::uint8_t> spill;
    auto view = s.blocks.read_view(0, spill);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->empty());
    EXPECT_EQ(s.file.reads, 0u);
}

TEST(BlockReader, ARequestSpansBlocksAndSkipsEmptyOnes) {
    Bytes a = pattern(4096, 1), b = pattern(100, 2), c = pattern(4096, 3);
    Bytes stream = block(a);
    // The second empty block spells out its header: size 0, its complement 0xFFFFFFFF, and 0, the
    // CRC of no bytes.
    stream << block({}) << block(b) << block({}, {0, 0xFFFFFFFF, 0}) << block(c);
    stream << block(pattern(10), {std::nullopt, 0, std::nullopt});  // corrupt, and never loaded
    BlockStream s(stream);
    // 5000 = 4096 + 100 + 804, so the request takes all of a and b and stops 804 bytes into c.
    Bytes out(5000);
    ASSERT_TRUE(s.blocks.read_exact(out));
    Bytes expected = a;
    expected << b << Bytes(c.begin(), c.begin() + 804);
    EXPECT_EQ(out, expected);
    // The position counts within the current block, not along the stream; 4096 - 804 = 3292 bytes
    // of it are left.
    EXPECT_EQ(s.blocks.read_position(), 804u);
    EXPECT_EQ(s.blocks.bytes_left(), 4096u - 804);
    std::vector<std::uint8_t> spill;
    auto rest = s.blocks.read_view(4096 - 804, spill);
    ASSERT_TRUE(rest);
    EXPECT_EQ(Bytes(rest->begin(), rest->end()), Bytes(c.begin() + 804, c.end()));
    EXPECT_TRUE(spill.empty()) << "a view of the block, not a copy";
    std::uint8_t more;
    EXPECT_EQ(s.blocks.read_exact(std::span(&more, 1)).error(), Error::other("Block header size is corrupt"))
        << "the fourth block is loaded only now";
}

TEST(BlockReader, AViewAcrossBlocksIsGatheredInOrder) {
    Bytes a = pattern(4096, 1), b = pattern(7, 2), c = pattern(3000, 3);
    Bytes stream = block(a);
    stream << block(b) << block({}) << block(c);
    BlockStream s(stream);
    Bytes skip(4000);
    ASSERT_TRUE(s.blocks.read_exact(skip));
    std::vector<std::uint8_t> spill;
    // 4000 of a's bytes are gone, so this takes its last 96, the 7 of b and 2000 of c. No single
    // block holds that run, so keep spill alive and unchanged while the view is in use.
    auto view = s.blocks.read_view(96 + 7 + 2000, spill);
    ASSERT_TRUE(view);
    Bytes expected(a.begin() + 4000, a.end());
    expected << b << Bytes(c.begin(), c.begin() + 2000);
    EXPECT_EQ(Bytes(view->begin(), view->end()), expected);
    EXPECT_EQ(s.blocks.read_position(), 2000u);
}

// Each bad block follows a good full one, and the request needs both. A failed read_exact may
// therefore have filled the front of the buffer already.
TEST(BlockReader, RejectsBadBlockHeadersAndData) {
    Bytes full = pattern(4096), big = pattern(4097), flipped = pattern(50);
    Bytes good_crc_of_flipped = flipped;
    flipped[20] ^= 0x08;
    // The braces after the data replace the size, its complement and the CRC; nullopt keeps the
    // proper value. The first two cases fix the order of the checks: 5000 is over the 4096 limit
    // as well, yet its wrong complement is what gets reported.
    struct Case {
        const char* name;
        Bytes stream;
        const char* message;
    } cases[] = {
        {"4097 with its complement", block(big), "Block header size is too large"},
        {"5000 with a wrong complement", block(pattern(5000), {5000, 0x1234, std::nullopt}),
         "Block header size is corrupt"},
        {"complement of another size", block(pattern(10), {10, ~11u, std::nullopt}), "Block header size is corrupt"},
        {"one flipped bit", block(flipped, {std::nullopt, std::nullopt, crc32(good_crc_of_flipped)}),
         "Block header crc32 check failed"},
    };
    for (auto& c : cases) {
        Bytes stream = block(full);
        stream << c.stream;
        BlockStream s(stream);
        // The 0xAA filling makes any byte written from the bad block visible.
        Bytes out(4096 + 10, 0xAA);
        auto r = s.blocks.read_exact(out);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 4096), full) << c.name;
        EXPECT_EQ(Bytes(out.begin() + 4096, out.end()), Bytes(10, 0xAA)) << c.name << ": nothing of the bad block";
    }
    // 4096 itself is still a valid size; the limit refuses only what is above it.
    BlockStream exact(block(full));
    Bytes out(4096);
    ASSERT_TRUE(exact.blocks.read_exact(out));
    EXPECT_EQ(out, full);
}

// Gives `cut` bytes, then fails as a damaged disk does.
class CutFile final : public RandomAccessFile {
public:
    // cut must not exceed the number of bytes, since read_some copies up to it without looking at
    // the size of bytes_.
    CutFile(Bytes bytes, std::size_t cut) : bytes_(std::move(bytes)), cut_(cut) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
        // An error rather than a count of 0, so a reader can't take the damage for the end of the
        // file.
        if (pos_ == cut_) return fail(Error::os(23, "Data error (cyclic redundancy check)."));
        std::size_t n = std::min(out.size(), cut_ - pos_);
        std::copy_n(bytes_.begin() + pos_, n, out.begin());
        pos_ += n;
        return n;
    }
    // Reading blocks needs neither writing nor seeking; if the reader tried either, this other
    // error would show up in the test.
    Result<void> write_all(std::span<const std::uint8_t>) override { return fail(Error::other("read-only")); }
    Result<void> seek(std::uint64_t) override { return fail(Error::other("not here")); }

private:
    Bytes bytes_;
    std::size_t cut_, pos_ = 0;
};

TEST(BlockReader, PassesTheSourcesErrorOnUnchanged) {
    Bytes whole = block(pattern(100));
    // The block is 12 header bytes and 100 of data. The cuts fall before it, inside the header,
    // right after the header, and before the last data byte.
    for (std::size_t cut : {0, 3, 4, 11, 12, 111}) {
        CutFile file(whole, cut);
        BufferedReader buffered(file);
        BlockReader reader(buffered);
        Bytes out(100);
        auto r = reader.read_exact(out);
        ASSERT_FALSE(r) << cut;
        EXPECT_EQ(r.error(), Error::os(23, "Data error (cyclic redundancy check).")) << cut;
    }
    // Here the file simply ends, after the header and 8 data bytes, and the reader has to supply
    // an error of its own.
    BlockStream ended(Bytes(whole.begin(), whole.begin() + 20));
    Bytes out(100);
    EXPECT_EQ(ended.blocks.read_exact(out).error(), Error::other("Unexpected end of file"));
}

// Returns what a writer makes of the pieces, and checks that finish() reports the offset just past
// the last byte. The checks are EXPECT because a gtest ASSERT can't be used in a function that
// returns a value.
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
    // Pieces of 1000 and 3097 bytes give the same blocks as one run of 4097: where the caller cuts
    // its writes leaves no trace in the file.
    EXPECT_EQ(written_blocks({first(1000), Bytes(data.begin() + 1000, data.begin() + 4097)}), blocks(first(4097)));
    EXPECT_EQ(written_blocks({first(4097)}).size(), 12u + 4096 + 12 + 1);
    EXPECT_TRUE(written_blocks({{}, {}}).empty()) << "no bytes, no block";
}

TEST(BlockWriter, WritesEndOn64KiBFileOffsets) {
    // From offset 448, as a log's blocks begin, in record-sized pieces.
    Bytes data = pattern(300 * 1024 + 77, 4);
    MemoryFile file;
    // The writer is told its starting offset, so the file has to stand at that same 448.
    ASSERT_TRUE(file.seek(448));
    BlockWriter writer(file, 448);
    for (std::size_t at = 0; at < data.size(); at += 157)
        ASSERT_TRUE(writer.write_all(Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + 157))));
    auto end = writer.finish();
    ASSERT_TRUE(end);
    const auto& sizes = file.write_sizes();
    // 307277 bytes make 76 blocks, 308189 bytes with their headers, and end at offset 308637. That
    // lies past four 64 KiB boundaries, hence at least five writes.
    ASSERT_GT(sizes.size(), 4u);
    std::uint64_t offset = 448;
    // The last write is left out, as it ends wherever the data does. The first can be at most
    // 65088 bytes if it is to end at 65536.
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
    // Too much to hold back, so the writer has to go to the file and meets the failure.
    auto r = writer.write_all(pattern(70000));
    ASSERT_FALSE(r);
    const Error full = Error::os(112, "There is not enough space on the disk.");
    EXPECT_EQ(r.error(), full);
    EXPECT_EQ(writer.file_error(), full);
    // One byte would otherwise just be held, as the 1000 were; after a failure even that returns
    // the first error.
    EXPECT_EQ(writer.write_all(pattern(1)).error(), full);
    EXPECT_EQ(writer.finish().error(), full);
    EXPECT_EQ(file.writes, 1u) << "no write after the first failure";
}

TEST(BlockStream, WhatTheWriterWritesTheReaderReads) {
    Bytes data = pattern(3 * 4096 + 77, 9);
    std::vector<Bytes> pieces;
    // 12365 bytes go in as 13 pieces, become three full blocks and one of 77, and come back in a
    // single read, so neither side may depend on the other's piece sizes.
    for (std::size_t at = 0; at < data.size(); at += 1000)
        pieces.emplace_back(data.begin() + at, data.begin() + std::min(data.size(), at + 1000));
    BlockStream s(written_blocks(pieces));
    Bytes out(data.size());
    ASSERT_TRUE(s.blocks.read_exact(out));
    EXPECT_EQ(out, data);
}

} // namespace
