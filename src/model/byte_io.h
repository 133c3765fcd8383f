// The byte-level plumbing under the uninstall log: a file as the reader and
// writer see it, buffered reading in front of it that hands out views of its
// buffer, an in-memory file for tests and fuzzing, and little-endian integer
// coding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"

// A positioned file. The platform layers and MemoryFile implement it.
class RandomAccessFile {
public:
    virtual ~RandomAccessFile() = default;
    // Up to out.size() bytes; 0 only at the end of the file.
    virtual Result<std::size_t> read_some(std::span<std::uint8_t> out) = 0;
    virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;
    virtual Result<void> seek(std::uint64_t offset) = 0;
};

// Files are read and written 64 KiB per system call: a large log costs few
// calls, and the writes of a new log end on 64 KiB file offsets.
constexpr std::size_t FILE_CHUNK_SIZE = 64 * 1024;

// Reads a file front to back in 64 KiB pieces. take() hands out the next
// bytes as a view of its own buffer, so that a block can be checked and its
// records read where the file's bytes landed.
class BufferedReader final {
public:
    // The longest view take() gives: a block's data.
    static constexpr std::size_t MAX_VIEW = 4096;

    explicit BufferedReader(RandomAccessFile& file)
        : file_(file), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(CAPACITY)) {}

    // The next n bytes (n <= MAX_VIEW), valid until the next call; the file's
    // error, or "Unexpected end of file" when fewer than n are left.
    Result<std::span<const std::uint8_t>> take(std::size_t n);
    // The next out.size() bytes, copied; errors as take().
    Result<void> read_exact(std::span<std::uint8_t> out);

private:
    static constexpr std::size_t CAPACITY = FILE_CHUNK_SIZE + MAX_VIEW;
    RandomAccessFile& file_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t begin_ = 0, end_ = 0;
};

// A file held in memory. Over borrowed bytes it is read-only (writes fail).
class MemoryFile final : public RandomAccessFile {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::span<const std::uint8_t> borrowed) : view_(borrowed), read_only_(true) {}

    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    Result<void> write_all(std::span<const std::uint8_t> bytes) override;
    Result<void> seek(std::uint64_t offset) override;

    std::span<const std::uint8_t> bytes() const { return read_only_ ? view_ : std::span(owned_); }
    std::vector<std::uint8_t> take() { return std::move(owned_); }
    // The length of every write so far, in order.
    const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }

private:
    std::span<const std::uint8_t> view_;
    std::vector<std::uint8_t> owned_;
    std::vector<std::size_t> write_sizes_;
    std::uint64_t pos_ = 0;
    bool read_only_ = false;
};

inline std::uint16_t load_le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline void store_le16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
