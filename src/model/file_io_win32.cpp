#include "model/file_io.h"

#include <windows.h>

#include <algorithm>

#include "base/entry_handle_win32.h"
#include "base/long_path.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "base/win_path.h"
#include "base/write_all_win32.h"
#include "model/file_io_win32.h"

struct NativeFile::Handle {
    UniqueFile file;
};

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// By the extended-length path: a deep application folder would otherwise put
// the log, or its temporary file, past MAX_PATH.
HANDLE open_file(const std::u16string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
    return log_file_calls().create_file(as_wchar(extended_length_path(path)), access, SHARE_ALL, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// CREATE_NEW opens nothing that is already there; with the reparse-point flag
// Windows does not create a dangling link's target either.
HANDLE create_new_file(const std::u16string& path) {
    return open_file(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
}

} // namespace

LogFileCalls& log_file_calls() {
    static LogFileCalls calls;
    return calls;
}

NativeFile::NativeFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NativeFile::NativeFile(NativeFile&&) noexcept = default;
NativeFile& NativeFile::operator=(NativeFile&&) noexcept = default;
NativeFile::~NativeFile() = default;

Result<NativeFile> NativeFile::open_for_reading(const std::u16string& path) {
    UniqueFile file(open_file(path, GENERIC_READ, OPEN_EXISTING));
    if (!file) return fail(last_os_code_error());
    return NativeFile(std::make_unique<Handle>(std::move(file)));
}

Result<NativeFile> NativeFile::create_for_writing(const std::u16string& path) {
    UniqueFile file(open_file(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS));
    if (!file) return fail(last_os_code_error());
    return NativeFile(std::make_unique<Handle>(std::move(file)));
}

Result<std::optional<NativeFile>> NativeFile::create_new(const std::u16string& path) {
    UniqueFile file(create_new_file(path));
    if (!file) {
        if (GetLastError() != ERROR_FILE_EXISTS) return fail(last_os_code_error());
        auto folder = parent_path(path);
        auto name = file_name(path);
        if (!folder || !name) return fail(os_code_error(ERROR_FILE_EXISTS));
        auto deletion = delete_entry_as_itself(*folder, *name, DeletableEntry::FileOrFileLink,
                                               log_file_calls().create_file);
        // A name that cannot be opened although it is there: under Wine a
        // dangling Unix link.
        if (!deletion && deletion.error() == os_code_error(ERROR_FILE_NOT_FOUND)) return std::nullopt;
        if (!deletion) return fail(deletion.error());
        if (*deletion == EntryDeletion::Kept) return std::nullopt;
        file = UniqueFile(create_new_file(path));
        if (!file) {
            DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ACCESS_DENIED) return std::nullopt;
            return fail(os_code_error(code));
        }
    }
    return NativeFile(std::make_unique<Handle>(std::move(file)));
}

Result<std::size_t> NativeFile::read_some(std::span<std::uint8_t> out) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle_->file.get(), out.data(), want, &got, nullptr)) return fail(last_os_code_error());
    return got;
}

Result<void> NativeFile::write_all(std::span<const std::uint8_t> bytes) {
    return write_all_bytes(handle_->file.get(), bytes);
}

Result<void> NativeFile::seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_->file.get(), to, nullptr, FILE_BEGIN)) return fail(last_os_code_error());
    return {};
}

Result<void> NativeFile::sync() {
    if (!log_file_calls().flush_file(handle_->file.get())) return fail(last_os_code_error());
    return {};
}

Result<void> NativeFile::close() {
    if (!handle_ || handle_->file.close()) return {};
    return fail(last_os_code_error());
}

Result<void> replace_file(const std::u16string& source, const std::u16string& target) {
    const LogFileCalls& calls = log_file_calls();
    const std::u16string from = extended_length_path(source), to = extended_length_path(target);
    constexpr DWORD MOVE_FLAGS = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (calls.move_file(as_wchar(from), as_wchar(to), MOVE_FLAGS)) return {};
    DWORD code = GetLastError();
    // A rename cannot supersede a file that is still open, even when every
    // holder shares delete access (a user's viewer, a virus scanner).
    // ReplaceFileW can: it swaps the file in under its name in one step, and
    // the holders keep reading the old content.
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
        if (calls.replace_file(as_wchar(to), as_wchar(from), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                               nullptr))
            return {};
        code = GetLastError();
        // These two come after the old file has been deleted or moved to a
        // name of the system's choosing: the new content is then only under
        // `source`, and moving it into the free name is all that is left.
        if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            if (calls.move_file(as_wchar(from), as_wchar(to), MOVE_FLAGS)) return {};
            return fail(os_code_error(code));
        }
    }
    // Every other failure has left `target` as it was.
    (void)delete_file(source);
    return fail(os_code_error(code));
}

Result<void> delete_file(const std::u16string& path) {
    if (!log_file_calls().delete_file(as_wchar(extended_length_path(path)))) return fail(last_os_code_error());
    return {};
}
