#include "model/block_stream.h"

#include <algorithm>
#include <cstring>

#include "model/crc32.h"

Result<void> BlockReader::load_block() {
    std::array<std::uint8_t, BLOCK_HEADER_SIZE> head;
    if (const std::uint8_t* p = source_.try_take(head.size())) {
        std::memcpy(head.data(), p, head.size());
    } else {
        // Three separate reads, as the fields come: a source that ends inside
        // the header fails at the field where it ends.
        for (std::size_t at = 0; at < head.size(); at += 4)
            if (auto r = source_.read_exact(std::span(head).subspan(at, 4)); !r) return r;
    }
    std::uint32_t size = load_le32(&head[0]);
    std::uint32_t not_size = load_le32(&head[4]);
    std::uint32_t crc = load_le32(&head[8]);
    if (size != ~not_size) return fail(Error::other("Block header size is corrupt"));
    if (size > MAX_BLOCK_SIZE) return fail(Error::other("Block header size is too large"));
    const std::uint8_t* data = source_.try_take(size);
    if (!data) {
        if (auto r = source_.read_exact(std::span(buffer_).first(size)); !r) return r;
        data = buffer_.data();
    }
    if (crc32_update(0, data, size) != crc) return fail(Error::other("Block header crc32 check failed"));
    data_ = data;
    pos_ = 0;
    left_ = size;
    return {};
}

Result<void> BlockReader::read_exact(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        if (left_ == 0) {
            if (auto r = load_block(); !r) return r;
            continue;  // a block of size 0 yields nothing
        }
        std::uint32_t take = static_cast<std::uint32_t>(std::min<std::size_t>(left_, out.size()));
        std::memcpy(out.data(), data_ + pos_, take);
        pos_ += take;
        left_ -= take;
        out = out.subspan(take);
    }
    return {};
}

Result<void> BlockReader::read_append(RecBytes& out, std::size_t n) {
    while (n > 0) {
        if (left_ == 0) {
            if (auto r = load_block(); !r) return r;
            continue;
        }
        std::uint32_t take = static_cast<std::uint32_t>(std::min<std::size_t>(left_, n));
        out.insert(out.end(), data_ + pos_, data_ + pos_ + take);
        pos_ += take;
        left_ -= take;
        n -= take;
    }
    return {};
}

Result<void> BlockWriter::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        std::uint32_t take = static_cast<std::uint32_t>(std::min<std::size_t>(MAX_BLOCK_SIZE - count_, bytes.size()));
        std::memcpy(buffer_.data() + count_, bytes.data(), take);
        count_ += take;
        bytes = bytes.subspan(take);
        if (count_ == MAX_BLOCK_SIZE)
            if (auto r = write_pending_block(); !r) return r;
    }
    return {};
}

Result<void> BlockWriter::write_pending_block() {
    if (count_ == 0) return {};
    std::array<std::uint8_t, BLOCK_HEADER_SIZE> head;
    store_le32(&head[0], count_);
    store_le32(&head[4], ~count_);
    store_le32(&head[8], crc32(std::span(buffer_).first(count_)));
    for (std::size_t at = 0; at < head.size(); at += 4)
        if (auto r = sink_.write_all(std::span(head).subspan(at, 4)); !r) return r;
    if (auto r = sink_.write_all(std::span(buffer_).first(count_)); !r) return r;
    count_ = 0;
    return {};
}

Result<void> BlockWriter::flush() {
    if (auto r = write_pending_block(); !r) return r;
    return sink_.flush();
}
