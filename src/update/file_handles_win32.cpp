#include "update/file_handles.h"
#include "update/win32_file_calls.h"

#include <windows.h>

#include <cstddef>

#include "base/os_error.h"
#include "base/text.h"
#include "base/unique_handle.h"

Result<RawFileHandle> create_file_handle(const std::u16string& path, decltype(&::CreateFileW) create_file) {
    // The attribute rights let mark_file_for_deletion clear a read-only
    // attribute through this same handle. A reparse point is opened itself,
    // never followed: a link is deleted as the link, and a placeholder of
    // another kind (a cloud file, say) opens where following it would fail.
    HANDLE h = create_file(as_wchar(path), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // The caller tells this one apart by its code: no wait mends it.
        if (GetLastError() == ERROR_TOO_MANY_OPEN_FILES) return fail(last_os_code_error());
        return fail(message_with_last_os_text("Failed to create file handle: "));
    }
    return h;
}

Result<RawFileHandle> create_file_handle(const std::u16string& path) {
    return create_file_handle(path, &::CreateFileW);
}

namespace {

// What precedes the system's text when the delete disposition is refused.
constexpr const char* MARK_REFUSED = "Failed to mark file for deletion: ";

bool set_delete_disposition(HANDLE handle, bool delete_file = true) {
    // FILE_DISPOSITION_INFO is a single BOOLEAN; handed over as 4 bytes with
    // DeleteFile in the first one, which reads the same whichever width a
    // system takes it to be.
    DWORD disposition = delete_file ? TRUE : FALSE;
    static_assert(offsetof(FILE_DISPOSITION_INFO, DeleteFile) == 0);
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition));
}

bool read_basic_info(HANDLE handle, FILE_BASIC_INFO& info) {
    return GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof(info));
}

// Sets the attributes and leaves the times as they are (0 means unchanged).
bool write_attributes(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO change{};
    // 0 would mean "leave the attributes unchanged".
    change.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof(change));
}

} // namespace

Result<void> mark_file_for_deletion(RawFileHandle handle) {
    if (set_delete_disposition(handle)) return {};
    bool denied = GetLastError() == ERROR_ACCESS_DENIED;
    // Read now: the calls below replace the last error.
    Error refused = message_with_last_os_text(MARK_REFUSED);
    // The system refuses the disposition on a read-only file even to the one
    // who holds it exclusively, and installers do install read-only files:
    // clear the attribute through the same handle and ask again.
    FILE_BASIC_INFO info{};
    if (!denied || !read_basic_info(handle, info) || !(info.FileAttributes & FILE_ATTRIBUTE_READONLY) ||
        !write_attributes(handle, info.FileAttributes & ~FILE_ATTRIBUTE_READONLY))
        return fail(std::move(refused));
    if (set_delete_disposition(handle)) return {};
    Error still_refused = message_with_last_os_text(MARK_REFUSED);
    // A file that stays is left as it was.
    write_attributes(handle, info.FileAttributes);
    return fail(std::move(still_refused));
}

Result<void> unmark_file_for_deletion(RawFileHandle handle) {
    if (!set_delete_disposition(handle, false))
        return fail(message_with_last_os_text("Failed to clear the deletion mark: "));
    return {};
}

Result<void> close_file_handle(RawFileHandle handle) {
    if (!UniqueFile(handle).close()) return fail(message_with_last_os_text("Failed to close file handle: "));
    return {};
}
