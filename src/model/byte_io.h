// The byte-level plumbing under the uninstall log: a file as the reader and
// writer see it, 8 KiB buffering in front of it, an in-memory file for tests
// and fuzzing, and little-endian integer coding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "model/rec_bytes.h"

// Read exactly the caller's span, or fail.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual Result<void> read_exact(std::span<std::uint8_t> out) = 0;
    // Appends exactly n bytes to `out`, or fails (what was appended is then
    // unspecified). Sources that hold the bytes already copy them straight in.
    virtual Result<void> read_append(RecBytes& out, std::size_t n) {
        std::size_t have = out.size();
        out.resize(have + n);
        return read_exact(std::span(out).subspan(have));
    }
    // The next n bytes where the source already holds them in one piece
    // (valid until its next call), else nullptr with nothing consumed. A fast
    // path only: it never fails, read_exact still gives the errors.
    virtual const std::uint8_t* try_take(std::size_t /*n*/) { return nullptr; }
};

// Take all of the caller's bytes, or fail; flush hands everything on.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;
    virtual Result<void> flush() = 0;
    // Takes the bytes only where it can without handing anything on, so that
    // nothing can fail; false (with nothing taken) sends the caller to write_all.
    virtual bool try_put(std::span<const std::uint8_t> /*bytes*/) { return false; }
};

// A positioned file. The platform layers and MemoryFile implement it.
class RandomAccessFile {
public:
    virtual ~RandomAccessFile() = default;
    // Up to out.size() bytes; 0 only at the end of the file.
    virtual Result<std::size_t> read_some(std::span<std::uint8_t> out) = 0;
    virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;
    virtual Result<void> seek(std::uint64_t offset) = 0;
    virtual Result<std::uint64_t> position() = 0;
};

// The files are read and written through buffers of at least 8 KiB. They
// move 64 KiB per system call: a large log then costs an eighth of the calls,
// and almost every 4108-byte block lies whole in the read buffer, where the
// block reader checks and reads it without copying it first.
constexpr std::size_t FILE_BUFFER_SIZE = 64 * 1024;

class BufferedReader final : public ByteSource {
public:
    explicit BufferedReader(RandomAccessFile& file)
        : file_(file), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(FILE_BUFFER_SIZE)) {}
    Result<void> read_exact(std::span<std::uint8_t> out) override;
    const std::uint8_t* try_take(std::size_t n) override {
        if (end_ - begin_ < n) return nullptr;
        const std::uint8_t* p = buffer_.get() + begin_;
        begin_ += n;
        return p;
    }

private:
    RandomAccessFile& file_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t begin_ = 0, end_ = 0;
};

class BufferedWriter final : public ByteSink {
public:
    explicit BufferedWriter(RandomAccessFile& file) : file_(file) { buffer_.reserve(FILE_BUFFER_SIZE); }
    Result<void> write_all(std::span<const std::uint8_t> bytes) override;
    // Writes the buffered bytes to the file (to the system, not to the disk).
    Result<void> flush() override;

private:
    RandomAccessFile& file_;
    std::vector<std::uint8_t> buffer_;
};

// A file held in memory. Over borrowed bytes it is read-only (writes fail).
class MemoryFile final : public RandomAccessFile {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::span<const std::uint8_t> borrowed) : view_(borrowed), read_only_(true) {}

    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    Result<void> write_all(std::span<const std::uint8_t> bytes) override;
    Result<void> seek(std::uint64_t offset) override;
    Result<std::uint64_t> position() override { return pos_; }

    std::span<const std::uint8_t> bytes() const { return read_only_ ? view_ : std::span(owned_); }
    std::vector<std::uint8_t> take() { return std::move(owned_); }

private:
    std::span<const std::uint8_t> view_;
    std::vector<std::uint8_t> owned_;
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
