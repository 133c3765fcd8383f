// The checksummed block framing of the record stream: each block is its data
// size, the size's complement, the CRC-32 of the data, then up to 4096 data
// bytes. Records run across blocks; these adaptors hide the framing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "main/error.h"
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
    Result<void> read_append(std::vector<std::uint8_t>& out, std::size_t n) override;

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
// shorter). The owner must end with flush, or the last block is lost.
class BlockWriter final : public ByteSink {
public:
    explicit BlockWriter(ByteSink& sink) : sink_(sink) {}
    Result<void> write_all(std::span<const std::uint8_t> bytes) override;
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
