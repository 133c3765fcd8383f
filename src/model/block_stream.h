// The checksummed block framing of the record stream: each block is its data
// size, the size's complement, the CRC-32 of the data, then up to 4096 data
// bytes. Records run across blocks; these adaptors hide the framing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/error.h"
#include "model/byte_io.h"

constexpr std::uint32_t MAX_BLOCK_SIZE = 4096;
constexpr std::size_t BLOCK_HEADER_SIZE = 12;

// Turns the blocks of a source back into one continuous stream, verifying each
// block as it is loaded. Looks no further than the bytes asked for.
class BlockReader final : public ByteSource {
public:
    explicit BlockReader(ByteSource& source) : source_(source) {}
    // All bytes, or the first error: the source's own, unchanged, or an
    // invalid-data error of the block framing.
    Result<void> read_exact(std::span<std::uint8_t> out) override;

    std::uint32_t read_position() const { return pos_; }
    std::uint32_t bytes_left() const { return left_; }

private:
    Result<void> load_block();

    ByteSource& source_;
    std::uint32_t pos_ = 0;
    std::uint32_t left_ = 0;
    std::array<std::uint8_t, MAX_BLOCK_SIZE> buffer_;
};

// Cuts a continuous stream into blocks of 4096 data bytes (the last one
// shorter) and writes them to a file from `start`, its current position.
// Blocks are built in the file buffer itself, their CRC computed there when
// they are complete, and the buffer goes out in writes that end on 64 KiB
// file offsets. Nothing is written after the first failure.
class BlockWriter final : public ByteSink {
public:
    BlockWriter(RandomAccessFile& file, std::uint64_t start);
    Result<void> write_all(std::span<const std::uint8_t> bytes) override;
    // Completes the pending block, if any, and writes out everything held;
    // gives the file offset just past the last block.
    Result<std::uint64_t> finish();

    // The data bytes of the block being filled.
    std::uint32_t pending() const { return open_ ? static_cast<std::uint32_t>(used_ - block_at_ - BLOCK_HEADER_SIZE) : 0; }
    // The file's own error behind the first failed write.
    const std::optional<Error>& file_error() const { return file_error_; }

private:
    void close_block();
    Result<void> write_out(std::size_t n);

    RandomAccessFile& file_;
    std::unique_ptr<std::uint8_t[]> buffer_;  // a chunk and one more block
    std::uint64_t base_;                      // file offset of buffer_[0]
    std::size_t used_ = 0;
    std::size_t block_at_ = 0;  // the open block's header, if open_
    bool open_ = false;
    std::optional<Error> file_error_;
};
