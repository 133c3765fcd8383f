// The system's files under the uninstall log: Win32 in the shipped program,
// POSIX in the native build. Paths are UTF-16 on both; the POSIX layer turns
// them into UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "model/byte_io.h"

class NativeFile final : public RandomAccessFile {
public:
    // Read-only; others may read, write and delete the file meanwhile.
    static Result<NativeFile> open_for_reading(const std::u16string& path);
    // Created, or emptied if it exists; shared as above.
    static Result<NativeFile> create_for_writing(const std::u16string& path);

    NativeFile(NativeFile&& o) noexcept : handle_(o.handle_) { o.handle_ = INVALID; }
    NativeFile& operator=(NativeFile&& o) noexcept {
        if (this != &o) {
            (void)close();
            handle_ = o.handle_;
            o.handle_ = INVALID;
        }
        return *this;
    }
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    ~NativeFile() override { (void)close(); }

    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    Result<void> write_all(std::span<const std::uint8_t> bytes) override;
    Result<void> seek(std::uint64_t offset) override;
    // Down to the disk (FlushFileBuffers, fsync), not only to the system.
    Result<void> sync();
    Result<void> close();

private:
    static constexpr std::intptr_t INVALID = -1;  // INVALID_HANDLE_VALUE and a closed descriptor alike
    explicit NativeFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

// Puts `source` in the place of `target` in one step; a reader that holds the
// old target open with shared delete access does not stop it. On failure
// `source` is removed if `target` is known to hold its old content still, and
// kept otherwise: a failure never leaves the content of neither.
Result<void> replace_file(const std::u16string& source, const std::u16string& target);
Result<void> delete_file(const std::u16string& path);
