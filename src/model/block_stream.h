// The checksummed block framing of the record stream: each block is its data
// size, the size's complement, the CRC-32 of the data, then up to 4096 data
// bytes. Records run across blocks; these adaptors hide the framing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"
#include "model/byte_io.h"

constexpr std::uint32_t MAX_BLOCK_SIZE = 4096;
constexpr std::size_t BLOCK_HEADER_SIZE = 12;

// Turns the blocks of a file back into one continuous stream, verifying each
// block as it is loaded. Blocks are checked where the reader's buffer holds
// them and handed out from there. Loads no block beyond the bytes asked for.
class BlockReader final {
public:
    explicit BlockReader(BufferedReader& source) : source_(source) {}
    // All bytes, or the first error: the source's own, unchanged, or an
    // invalid-data error of the block framing.
    Result<void> read_exact(std::span<std::uint8_t> out) {
        if (out.size() <= left_) {
            if (!out.empty()) std::memcpy(out.data(), block_ + pos_, out.size());
            advance(out.size());
            return {};
        }
        return read_across(out);
    }
    // The next n bytes, errors as read_exact: a view of the current block
    // when they lie in it, else gathered into `spill`, which grows only with
    // the bytes that arrive. Valid until the next read or change of `spill`.
    Result<std::span<const std::uint8_t>> read_view(std::size_t n, std::vector<std::uint8_t>& spill);

    std::uint32_t read_position() const { return pos_; }
    std::uint32_t bytes_left() const { return left_; }

private:
    Result<void> load_block();
    Result<void> read_across(std::span<std::uint8_t> out);
    void advance(std::size_t n) {
        pos_ += static_cast<std::uint32_t>(n);
        left_ -= static_cast<std::uint32_t>(n);
    }

    BufferedReader& source_;
    const std::uint8_t* block_ = nullptr;  // the current block's data, in the source's buffer
    std::uint32_t pos_ = 0;
    std::uint32_t left_ = 0;
};

// Cuts a continuous stream into blocks of 4096 data bytes (the last one
// shorter) and writes them to a file from `start`, its current position.
// Blocks are built in the file buffer itself, their CRC computed there when
// they are complete, and the buffer goes out in writes that end on 64 KiB
// file offsets. Nothing is written after the first failure.
class BlockWriter final {
public:
    BlockWriter(RandomAccessFile& file, std::uint64_t start);
    Result<void> write_all(std::span<const std::uint8_t> bytes) {
        // Most pieces fit in the open block.
        if (open_ && bytes.size() < MAX_BLOCK_SIZE - pending() && !file_error_) {
            if (!bytes.empty()) std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            return {};
        }
        return write_across(bytes);
    }
    // Completes the pending block, if any, and writes out everything held;
    // gives the file offset just past the last block.
    Result<std::uint64_t> finish();

    // The data bytes of the block being filled.
    std::uint32_t pending() const {
        return open_ ? static_cast<std::uint32_t>(used_ - block_at_ - BLOCK_HEADER_SIZE) : 0;
    }
    // The file's own error behind the first failed write.
    const std::optional<Error>& file_error() const { return file_error_; }

private:
    Result<void> write_across(std::span<const std::uint8_t> bytes);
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
