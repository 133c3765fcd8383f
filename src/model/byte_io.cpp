/*
 * Provides buffered reading that hands out views, and a file kept in memory. BufferedReader
 * refills its buffer only when a request exceeds what it holds; MemoryFile reads and writes at one
 * shared position.
 */
#include "model/byte_io.h"

#include <algorithm>
#include <cstring>

Result<std::span<const std::uint8_t>> BufferedReader::take(std::size_t n) {
    if (end_ - begin_ < n) {
        // What is left moves to the front, so that the view is one piece.
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        // Reads may come up short, hence the loop. Each asks for all the free space, which is
        // never zero because end_ < n <= MAX_VIEW.
        while (end_ < n) {
            ASSIGN_OR_RETURN(const std::size_t got, file_.read_some(std::span(buffer_.get() + end_, CAPACITY - end_)));
            if (got == 0) return fail(Error::other("Unexpected end of file"));
            end_ += got;
        }
    }
    std::span<const std::uint8_t> view(buffer_.get() + begin_, n);
    begin_ += n;
    return view;
}

Result<void> BufferedReader::read_exact(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        std::size_t n = std::min(out.size(), MAX_VIEW);
        ASSIGN_OR_RETURN(const auto view, take(n));
        std::memcpy(out.data(), view.data(), n);
        out = out.subspan(n);
    }
    return {};
}

Result<std::size_t> MemoryFile::read_some(std::span<std::uint8_t> out) {
    auto all = bytes();
    // Seeking past the end is allowed; reading there reports the end of the file.
    if (pos_ >= all.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(out.size(), all.size() - pos_);
    if (n) std::memcpy(out.data(), all.data() + pos_, n);
    pos_ += n;
    return n;
}

Result<void> MemoryFile::write_all(std::span<const std::uint8_t> bytes) {
    if (read_only_) return fail(Error::other("The file is read-only"));
    write_sizes_.push_back(bytes.size());
    // A write beyond the end first fills the gap with zeros.
    if (pos_ > owned_.size()) owned_.resize(pos_);
    // Bytes over existing content are overwritten, the rest appended: 5 bytes at position 8 of 10
    // overwrite 2 and append 3.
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
