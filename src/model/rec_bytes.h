// The bytes of a record's data. The records of a log that is read share one
// arena: their data lies one after the other in large chunks instead of in a
// heap block each (a large log has hundreds of thousands of small records),
// and the chunks go back all at once with the last record that uses them.
// Records built by hand, and copies of any record, use the heap as before.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

class RecArena {
public:
    // Anything larger gets its own heap block: a chunk then wastes little at
    // its end, and the pieces a large record grows through are given back.
    static constexpr std::size_t LARGEST_PIECE = 16 * 1024;
    static constexpr std::size_t CHUNK_SIZE = 1024 * 1024;

    // With one reference, which the caller owns.
    static RecArena* create() { return new RecArena; }
    void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    // At most LARGEST_PIECE bytes; freed only with the arena.
    std::uint8_t* allocate(std::size_t n);

private:
    RecArena() = default;
    std::atomic<std::size_t> refs_{1};
    std::mutex mutex_;  // records of one log may be changed on several threads
    std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
    std::uint8_t* next_ = nullptr;
    std::size_t left_ = 0;
};

// An allocator over an arena, or over the heap when it has none. Each copy
// holds a reference, so records keep their arena alive wherever they go.
template <class T>
class RecAllocator {
    static_assert(alignof(T) == 1, "arena pieces are not aligned");

public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    RecAllocator() noexcept = default;
    // Takes over the caller's reference.
    static RecAllocator adopt(RecArena* arena) noexcept {
        RecAllocator a;
        a.arena_ = arena;
        return a;
    }
    RecAllocator(const RecAllocator& o) noexcept : arena_(o.arena_) {
        if (arena_) arena_->retain();
    }
    template <class U>
    RecAllocator(const RecAllocator<U>& o) noexcept : arena_(o.arena()) {
        if (arena_) arena_->retain();
    }
    RecAllocator& operator=(const RecAllocator& o) noexcept {
        if (o.arena_) o.arena_->retain();
        if (arena_) arena_->release();
        arena_ = o.arena_;
        return *this;
    }
    ~RecAllocator() {
        if (arena_) arena_->release();
    }

    T* allocate(std::size_t n) {
        if (arena_ && n <= RecArena::LARGEST_PIECE) return reinterpret_cast<T*>(arena_->allocate(n));
        return static_cast<T*>(::operator new(n));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (arena_ && n <= RecArena::LARGEST_PIECE) return;  // back with the arena
        ::operator delete(p);
    }
    // A copied record does not keep the arena of the one it was copied from.
    RecAllocator select_on_container_copy_construction() const noexcept { return {}; }

    RecArena* arena() const noexcept { return arena_; }
    friend bool operator==(const RecAllocator& a, const RecAllocator& b) noexcept { return a.arena_ == b.arena_; }

private:
    RecArena* arena_ = nullptr;
};

using RecBytes = std::vector<std::uint8_t, RecAllocator<std::uint8_t>>;

// An allocator over a new arena of its own.
inline RecAllocator<std::uint8_t> new_rec_arena() { return RecAllocator<std::uint8_t>::adopt(RecArena::create()); }

// A record's data against the same bytes held in a plain vector.
inline bool operator==(const RecBytes& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
