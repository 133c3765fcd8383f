#include "update/file_handles.h"

#include <windows.h>

#include <cstddef>

#include "main/text.h"
#include "process/processes.h"

Result<FileHandle> create_file_handle(const std::u16string& path) {
    HANDLE h = CreateFileW(wide(path), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(error_with_os_text("Failed to create file handle: "));
    return h;
}

Result<void> mark_file_for_deletion(FileHandle handle) {
    // FILE_DISPOSITION_INFO is a single BOOLEAN; handed over as 4 bytes with
    // DeleteFile TRUE in the first one, which reads the same whichever width
    // a system takes it to be.
    DWORD disposition = TRUE;
    static_assert(offsetof(FILE_DISPOSITION_INFO, DeleteFile) == 0);
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)))
        return fail(error_with_os_text("Failed to mark file for deletion: "));
    return {};
}

Result<void> close_file_handle(FileHandle handle) {
    if (!CloseHandle(handle)) return fail(error_with_os_text("Failed to close file handle: "));
    return {};
}
