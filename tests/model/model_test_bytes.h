// Small builders for the byte images that the model tests feed in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/block_stream.h"
#include "model/byte_io.h"
#include "model/crc32.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes& operator<<(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return b;
}

inline Bytes le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
inline Bytes le16(std::uint16_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }

inline Bytes pattern(std::size_t n, std::uint8_t seed = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

// One block around `data`; the header fields can be forced to wrong values.
struct BlockFields {
    std::optional<std::uint32_t> size, not_size, crc;
};
inline Bytes block(const Bytes& data, BlockFields forced = {}) {
    std::uint32_t size = forced.size.value_or(static_cast<std::uint32_t>(data.size()));
    Bytes b = le32(size);
    b << le32(forced.not_size.value_or(~size)) << le32(forced.crc.value_or(crc32(data))) << data;
    return b;
}

// The blocks a stream of `data` is cut into when written (4096 per block).
inline Bytes blocks(const Bytes& data) {
    Bytes out;
    for (std::size_t at = 0; at < data.size(); at += 4096)
        out << block(Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + 4096)));
    return out;
}

inline Bytes record(std::uint16_t typ, std::uint32_t extra, const Bytes& data) {
    Bytes b = le16(typ);
    b << le32(extra) << le32(static_cast<std::uint32_t>(data.size())) << data;
    return b;
}

// A 0xFE entry for `text` (UTF-16LE code units).
inline Bytes entry(const std::u16string& text) {
    Bytes b{0xFE};
    b << le32(static_cast<std::uint32_t>(-2 * static_cast<std::int32_t>(text.size())));
    for (char16_t u : text) b << le16(u);
    return b;
}

inline Bytes strings(std::initializer_list<std::u16string> texts) {
    Bytes b;
    for (const auto& t : texts) b << entry(t);
    b.push_back(0xFF);
    return b;
}

// A file of fixed bytes that counts the reads asked of it.
class CountingFile final : public RandomAccessFile {
public:
    explicit CountingFile(Bytes bytes) : bytes_(std::move(bytes)), file_(bytes_) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
        ++reads;
        return file_.read_some(out);
    }
    Result<void> write_all(std::span<const std::uint8_t> b) override { return file_.write_all(b); }
    Result<void> seek(std::uint64_t offset) override { return file_.seek(offset); }
    std::size_t reads = 0;

private:
    Bytes bytes_;
    MemoryFile file_;
};

// The block stream of a file of fixed bytes, as a log's reader stacks it.
struct BlockStream {
    explicit BlockStream(Bytes bytes) : file(std::move(bytes)) {}
    CountingFile file;
    BufferedReader buffered{file};
    BlockReader blocks{buffered};
};

// A file in memory whose writes fail from the `fail_at`-th on, as a full disk does.
class FailingFile final : public RandomAccessFile {
public:
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override { return file.read_some(out); }
    Result<void> write_all(std::span<const std::uint8_t> b) override {
        if (writes++ >= fail_at) return fail(Error::os(112, "There is not enough space on the disk."));
        return file.write_all(b);
    }
    Result<void> seek(std::uint64_t offset) override { return file.seek(offset); }
    MemoryFile file;
    std::size_t writes = 0, fail_at = SIZE_MAX;
};
