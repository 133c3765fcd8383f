#include "model/byte_io.h"

#include <algorithm>
#include <cstring>

Result<void> BufferedReader::read_exact(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        if (begin_ == end_) {
            auto n = file_.read_some(std::span(buffer_.get(), FILE_CHUNK_SIZE));
            if (!n) return fail(n.error());
            if (*n == 0) return fail(Error::other("Unexpected end of file"));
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
    write_sizes_.push_back(bytes.size());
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
