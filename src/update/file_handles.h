// Deleting a file through its handle: opened with delete access and no
// sharing, marked with the delete disposition, gone when the handle closes.
// Nobody else can open the file in between, so what is marked is what goes.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

// The system's file handle, a plain value: whoever holds it closes it with
// close_file_handle (the old installation keeps all of them in one list).
using FileHandle = void*;

// The system's error for a process that holds as many files open as it may
// (ERROR_TOO_MANY_OPEN_FILES; under Wine the wineserver's open-file limit).
inline constexpr std::uint32_t TOO_MANY_OPEN_FILES_CODE = 4;

// Fails while any other handle to the file is open (share mode 0). Besides
// delete access the handle may read and change the file's attributes. When
// the process may open no more files it fails with the system's error itself
// (TOO_MANY_OPEN_FILES_CODE), which no retry mends. A link the system knows
// as one is opened itself, not followed.
Result<FileHandle> create_file_handle(const std::u16string& path);
// The file is deleted when its last handle is closed. A read-only file loses
// that attribute first, since the system refuses to mark it otherwise.
Result<void> mark_file_for_deletion(FileHandle handle);
// Takes the mark back: the file stays when its handle is closed.
Result<void> unmark_file_for_deletion(FileHandle handle);
Result<void> close_file_handle(FileHandle handle);
