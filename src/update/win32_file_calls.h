// The Win32 calls beneath the update's file system, as a table: the program
// uses the system's own; a test puts a recording layer in between to see
// which paths reach the system (Windows only).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "update/file_handles.h"
#include "update/update_file_system.h"

struct Win32FileCalls {
    decltype(&::CreateFileW) create_file = &::CreateFileW;
    decltype(&::FindFirstFileExW) find_first_file = &::FindFirstFileExW;
    decltype(&::MoveFileExW) move_file = &::MoveFileExW;
    decltype(&::SetFileAttributesW) set_attributes = &::SetFileAttributesW;
};

// The file system of system_file_system() on the given calls.
std::unique_ptr<UpdateFileSystem> make_win32_file_system(const Win32FileCalls& calls);

// create_file_handle through the given CreateFileW.
Result<FileHandle> create_file_handle(const std::u16string& path, decltype(&::CreateFileW) create_file);
