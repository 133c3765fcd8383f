/*
 * Reads and writes a byte stream framed in checksummed blocks. The reader loads the next block
 * when the current one is used up, and copies only where bytes must be gathered. The writer
 * reserves room for a header, fills in data behind it, and seals the block once it is full. Sealed
 * bytes collect in the buffer until they reach a chunk boundary, so finish() must be called to get
 * the remainder into the file.
 */
#include "model/block_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "model/crc32.h"

Result<void> BlockReader::load_block() {
    // `head` is a view that the next take() invalidates, so all three fields are read out before
    // the data is fetched.
    ASSIGN_OR_RETURN(const auto head, source_.take(BLOCK_HEADER_SIZE));
    const std::uint32_t size = load_le32(head.data());
    const std::uint32_t not_size = load_le32(head.data() + 4);
    const std::uint32_t crc = load_le32(head.data() + 8);
    if (size != ~not_size) return fail(Error::other("Block header size is corrupt"));
    // Must come before the take() below, whose views are limited to the same 4096 bytes.
    if (size > MAX_BLOCK_SIZE) return fail(Error::other("Block header size is too large"));
    ASSIGN_OR_RETURN(const auto data, source_.take(size));
    if (crc32(data) != crc) return fail(Error::other("Block header crc32 check failed"));
    // The state changes only after every check has passed, so data from a bad block is never
    // handed out.
    block_ = data.data();
    pos_ = 0;
    left_ = size;
    return {};
}

Result<void> BlockReader::read_across(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        if (left_ == 0) {
            RETURN_IF_ERROR(load_block());
            continue;  // a block of size 0 yields nothing
        }
        std::size_t take = std::min<std::size_t>(left_, out.size());
        std::memcpy(out.data(), block_ + pos_, take);
        advance(take);
        out = out.subspan(take);
    }
    return {};
}

Result<std::span<const std::uint8_t>> BlockReader::read_view(std::size_t n, std::vector<std::uint8_t>& spill) {
    if (n <= left_) {
        std::span<const std::uint8_t> view(block_ + pos_, n);
        advance(n);
        return view;
    }
    // Grows block by block instead of reserving n, so a corrupt, huge length fails at the end of
    // the input and not on one large allocation.
    spill.clear();
    try {
        while (spill.size() < n) {
            if (left_ == 0) {
                RETURN_IF_ERROR(load_block());
                continue;
            }
            std::size_t take = std::min<std::size_t>(left_, n - spill.size());
            spill.insert(spill.end(), block_ + pos_, block_ + pos_ + take);
            advance(take);
        }
    } catch (const std::bad_alloc&) {
        return fail(Error::other("Out of memory"));
    }
    return std::span<const std::uint8_t>(spill);
}

BlockWriter::BlockWriter(RandomAccessFile& file, std::uint64_t start)
    : file_(file),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(FILE_CHUNK_SIZE + BLOCK_HEADER_SIZE + MAX_BLOCK_SIZE)),
      base_(start) {}

void BlockWriter::close_block() {
    std::uint8_t* head = buffer_.get() + block_at_;
    auto size = static_cast<std::uint32_t>(used_ - block_at_ - BLOCK_HEADER_SIZE);
    store_le32(head, size);
    store_le32(head + 4, ~size);
    store_le32(head + 8, crc32(std::span(head + BLOCK_HEADER_SIZE, size)));
    open_ = false;
}

// Call only with no block open: the tail moves to the front, but block_at_ is not adjusted.
Result<void> BlockWriter::write_out(std::size_t n) {
    if (file_error_) return fail(*file_error_);
    if (auto r = file_.write_all(std::span(buffer_.get(), n)); !r) {
        file_error_ = r.error();
        return r;
    }
    std::memmove(buffer_.get(), buffer_.get() + n, used_ - n);
    used_ -= n;
    base_ += n;
    return {};
}

Result<void> BlockWriter::write_across(std::span<const std::uint8_t> bytes) {
    if (file_error_) return fail(*file_error_);
    while (!bytes.empty()) {
        if (!open_) {
            block_at_ = used_;
            used_ += BLOCK_HEADER_SIZE;
            open_ = true;
        }
        std::size_t room = MAX_BLOCK_SIZE - pending();
        std::size_t take = std::min(room, bytes.size());
        std::memcpy(buffer_.get() + used_, bytes.data(), take);
        used_ += take;
        bytes = bytes.subspan(take);
        // The input ran out first, so the block stays open. A block filled exactly is sealed at
        // once, so an open one always has room.
        if (take < room) break;
        close_block();
        // Only whole blocks go out, up to the next 64 KiB offset; the rest of
        // the block that crosses it stays for the next write.
        std::uint64_t boundary = (base_ / FILE_CHUNK_SIZE + 1) * FILE_CHUNK_SIZE;
        // From offset 0, 16 full blocks of 4108 bytes make 65728: 65536 go out and 192 stay at the
        // front of the buffer.
        if (base_ + used_ >= boundary)
            RETURN_IF_ERROR(write_out(static_cast<std::size_t>(boundary - base_)));
    }
    return {};
}

// With nothing written, this returns the start offset and adds no block.
Result<std::uint64_t> BlockWriter::finish() {
    if (file_error_) return fail(*file_error_);
    if (open_) close_block();
    if (used_ > 0)
        RETURN_IF_ERROR(write_out(used_));
    return base_;
}
