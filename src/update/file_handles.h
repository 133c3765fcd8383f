// Deleting a file through its handle: opened with delete access and no
// sharing, marked with the delete disposition, gone when the handle closes.
// Nobody else can open the file in between, so what is marked is what goes.
#pragma once

#include <string>

#include "base/error.h"

// The system's file handle as the update's file system passes it: a plain
// value, owned by no one it is copied to. Whoever opened it closes it with
// close_file_handle; the old installation's are owned by HeldOldFiles
// (old_installation.h), which closes them through the file system.
using RawFileHandle = void*;

// Fails while any other handle to the file is open (share mode 0). Besides
// delete access the handle may read and change the file's attributes. When
// the process may open no more files (under Wine the wineserver's open-file
// limit) it fails with the system's error itself (os_code::too_many_open_files),
// which no retry mends. A link the system knows as one is opened itself, not
// followed.
Result<RawFileHandle> create_file_handle(const std::u16string& path);
// The file is deleted when its last handle is closed. A read-only file loses
// that attribute first, since the system refuses to mark it otherwise.
Result<void> mark_file_for_deletion(RawFileHandle handle);
// Takes the mark back: the file stays when its handle is closed.
Result<void> unmark_file_for_deletion(RawFileHandle handle);
Result<void> close_file_handle(RawFileHandle handle);
