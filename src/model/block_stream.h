// The checksummed block framing of the record stream: each block is its data
// size, the size's complement, the CRC-32 of the data, then up to 4096 data
// bytes. Records run across blocks; these adaptors hide the framing.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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
    // Copies from the block buffer without filling `out` with zeros first;
    // `out` grows with the blocks that arrive, never ahead of them.
    Result<void> read_append(RecBytes& out, std::size_t n) override;
    const std::uint8_t* try_take(std::size_t n) override {
        if (left_ < n) return nullptr;
        const std::uint8_t* p = data_ + pos_;
        pos_ += static_cast<std::uint32_t>(n);
        left_ -= static_cast<std::uint32_t>(n);
        return p;
    }

    std::uint32_t read_position() const { return pos_; }
    std::uint32_t bytes_left() const { return left_; }

private:
    Result<void> load_block();

    ByteSource& source_;
    std::uint32_t pos_ = 0;
    std::uint32_t left_ = 0;
    // The block's data: in the source's own buffer where it lies there whole
    // (the reader makes no other call on the source before it has used it
    // up), else copied into buffer_.
    const std::uint8_t* data_ = nullptr;
    std::array<std::uint8_t, MAX_BLOCK_SIZE> buffer_;
};

// Cuts a continuous stream into blocks of 4096 data bytes (the last one
// shorter). The owner must end with flush, or the last block is lost.
class BlockWriter final : public ByteSink {
public:
    explicit BlockWriter(ByteSink& sink) : sink_(sink) {}
    Result<void> write_all(std::span<const std::uint8_t> bytes) override;
    // Takes bytes that leave the block short of full, as write_all would
    // without writing anything.
    bool try_put(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() >= MAX_BLOCK_SIZE - count_) return false;
        std::memcpy(buffer_.data() + count_, bytes.data(), bytes.size());
        count_ += static_cast<std::uint32_t>(bytes.size());
        return true;
    }
    // Writes the pending block, if any; on failure its bytes stay pending.
    Result<void> write_pending_block();
    // The pending block, then the sink's flush.
    Result<void> flush() override;

    std::uint32_t pending() const { return count_; }

private:
    ByteSink& sink_;
    std::uint32_t count_ = 0;
    std::array<std::uint8_t, MAX_BLOCK_SIZE> buffer_;
};
