/*
 * Cuts pieces off the current chunk under a lock; a request larger than the rest leaves it for a
 * new chunk.
 */
#include "model/rec_bytes.h"

std::uint8_t* RecArena::allocate(std::size_t n) {
    std::lock_guard lock(mutex_);
    if (n > left_) {
        chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(CHUNK_SIZE));
        next_ = chunks_.back().get();
        left_ = CHUNK_SIZE;
    }
    std::uint8_t* p = next_;
    next_ += n;
    left_ -= n;
    return p;
}
