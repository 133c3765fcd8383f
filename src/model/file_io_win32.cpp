#include "model/file_io.h"

#include <windows.h>

#include "model/file_io_win32.h"

#include <algorithm>

#include "base/os_error.h"
#include "base/text.h"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

} // namespace

Result<NativeFile> NativeFile::open_for_reading(const std::u16string& path) {
    HANDLE h = CreateFileW(wide(path), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(last_os_error());
    return NativeFile(reinterpret_cast<std::intptr_t>(h));
}

Result<NativeFile> NativeFile::create_for_writing(const std::u16string& path) {
    HANDLE h = CreateFileW(wide(path), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(last_os_error());
    return NativeFile(reinterpret_cast<std::intptr_t>(h));
}

Result<std::size_t> NativeFile::read_some(std::span<std::uint8_t> out) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
    DWORD got = 0;
    if (!ReadFile(as_handle(handle_), out.data(), want, &got, nullptr)) return fail(last_os_error());
    return got;
}

Result<void> NativeFile::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD put = 0;
        if (!WriteFile(as_handle(handle_), bytes.data(), want, &put, nullptr)) return fail(last_os_error());
        bytes = bytes.subspan(put);
    }
    return {};
}

Result<void> NativeFile::seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(as_handle(handle_), to, nullptr, FILE_BEGIN)) return fail(last_os_error());
    return {};
}

Result<void> NativeFile::sync() {
    if (!FlushFileBuffers(as_handle(handle_))) return fail(last_os_error());
    return {};
}

Result<void> NativeFile::close() {
    if (handle_ == INVALID) return {};
    HANDLE h = as_handle(handle_);
    handle_ = INVALID;
    if (!CloseHandle(h)) return fail(last_os_error());
    return {};
}

ReplaceCalls& replace_calls() {
    static ReplaceCalls calls{MoveFileExW, ReplaceFileW};
    return calls;
}

Result<void> replace_file(const std::u16string& source, const std::u16string& target) {
    const ReplaceCalls& calls = replace_calls();
    constexpr DWORD MOVE_FLAGS = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (calls.move_file_ex(wide(source), wide(target), MOVE_FLAGS)) return {};
    DWORD code = GetLastError();
    // A rename cannot supersede a file that is still open, even when every
    // holder shares delete access (a user's viewer, a virus scanner).
    // ReplaceFileW can: it swaps the file in under its name in one step, and
    // the holders keep reading the old content.
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
        if (calls.replace_file(wide(target), wide(source), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return {};
        code = GetLastError();
        // These two come after the old file has been deleted or moved to a
        // name of the system's choosing: the new content is then only under
        // `source`, and moving it into the free name is all that is left.
        if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            if (calls.move_file_ex(wide(source), wide(target), MOVE_FLAGS)) return {};
            return fail(os_error(code));
        }
    }
    // Every other failure has left `target` as it was.
    (void)DeleteFileW(wide(source));
    return fail(os_error(code));
}

Result<void> delete_file(const std::u16string& path) {
    if (!DeleteFileW(wide(path))) return fail(last_os_error());
    return {};
}
