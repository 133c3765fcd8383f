#include "model/byte_io.h"

#include <algorithm>
#include <cstring>

namespace {

Error unexpected_end() { return Error::other("Unexpected end of file"); }

} // namespace

Result<void> BufferedReader::read_exact(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        if (begin_ == end_) {
            // A request at least as large as the buffer bypasses it, so large
            // records are not copied twice.
            if (out.size() >= FILE_BUFFER_SIZE) {
                auto n = file_.read_some(out);
                if (!n) return fail(n.error());
                if (*n == 0) return fail(unexpected_end());
                out = out.subspan(*n);
                continue;
            }
            auto n = file_.read_some(std::span(buffer_.get(), FILE_BUFFER_SIZE));
            if (!n) return fail(n.error());
            if (*n == 0) return fail(unexpected_end());
            begin_ = 0;
            end_ = *n;
        }
        std::size_t take = std::min(out.size(), end_ - begin_);
        std::memcpy(out.data(), buffer_.get() + begin_, take);
        begin_ += take;
        out = out.subspan(take);
    }
    return {};
}

Result<void> BufferedWriter::write_all(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > FILE_BUFFER_SIZE) {
        if (auto r = flush(); !r) return r;
        if (bytes.size() >= FILE_BUFFER_SIZE) return file_.write_all(bytes);
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
}

Result<void> BufferedWriter::flush() {
    if (buffer_.empty()) return {};
    if (auto r = file_.write_all(buffer_); !r) return r;
    buffer_.clear();
    return {};
}

Result<std::size_t> MemoryFile::read_some(std::span<std::uint8_t> out) {
    auto all = bytes();
    if (pos_ >= all.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(out.size(), all.size() - pos_);
    if (n) std::memcpy(out.data(), all.data() + pos_, n);
    pos_ += n;
    return n;
}

Result<void> MemoryFile::write_all(std::span<const std::uint8_t> bytes) {
    if (read_only_) return fail(Error::other("The file is read-only"));
    if (pos_ > owned_.size()) owned_.resize(pos_);
    std::size_t overlap = std::min<std::size_t>(bytes.size(), owned_.size() - pos_);
    if (overlap) std::memcpy(owned_.data() + pos_, bytes.data(), overlap);
    owned_.insert(owned_.end(), bytes.begin() + overlap, bytes.end());
    pos_ += bytes.size();
    return {};
}

Result<void> MemoryFile::seek(std::uint64_t offset) {
    pos_ = offset;
    return {};
}
