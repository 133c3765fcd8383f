#include "update/file_handles.h"

#include <windows.h>

#include "main/text.h"
#include "process/processes.h"

Result<FileHandle> create_file_handle(const std::u16string& path) {
    HANDLE h = CreateFileW(wide(path), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(error_with_os_text("Failed to create file handle: "));
    return h;
}

Result<void> mark_file_for_deletion(FileHandle handle) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof(info)))
        return fail(error_with_os_text("Failed to mark file for deletion: "));
    return {};
}

Result<void> close_file_handle(FileHandle handle) {
    if (!CloseHandle(handle)) return fail(error_with_os_text("Failed to close file handle: "));
    return {};
}
