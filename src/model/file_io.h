// The system's files under the uninstall log: Win32 in the shipped program,
// POSIX in the native build. Paths are UTF-16 on both; the Win32 layer hands
// them to the system in the extended-length form, the POSIX layer as UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "model/byte_io.h"

class NativeFile final : public RandomAccessFile {
public:
    // Read-only; others may read, write and delete the file meanwhile.
    static Result<NativeFile> open_for_reading(const std::u16string& path);
    // Created, or emptied if it exists; shared as above.
    static Result<NativeFile> create_for_writing(const std::u16string& path);
    // A new file, never opened through a link; shared as above. Whatever is
    // at `path` already (a leftover of a run that was killed, or what it was
    // replaced with) is first removed as the file or link it is, its target
    // untouched. Nullopt, with nothing changed, when what is there cannot be
    // removed so (a folder; under Wine a Unix link, which Windows calls
    // follow, so that removing it would remove its target), or when its name
    // stays after the removal (a holder that shares deletion keeps a deleted
    // file's name on Windows): the caller then takes another name.
    static Result<std::optional<NativeFile>> create_new(const std::u16string& path);

    NativeFile(NativeFile&&) noexcept;
    NativeFile& operator=(NativeFile&&) noexcept;
    ~NativeFile() override;

    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    Result<void> write_all(std::span<const std::uint8_t> bytes) override;
    Result<void> seek(std::uint64_t offset) override;
    // Down to the disk (FlushFileBuffers, fsync), not only to the system.
    Result<void> sync();
    // Closed at once; the system's error if closing failed. Closing a closed
    // file does nothing.
    Result<void> close();

private:
    struct Handle;  // the platform's owner of the open file
    explicit NativeFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// Puts `source` in the place of `target` in one step; a reader that holds the
// old target open with shared delete access does not stop it. On failure
// `source` is removed if `target` is known to hold its old content still, and
// kept otherwise: a failure never leaves the content of neither.
Result<void> replace_file(const std::u16string& source, const std::u16string& target);
Result<void> delete_file(const std::u16string& path);
