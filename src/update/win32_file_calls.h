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
    decltype(&::CreateDirectoryW) create_directory = &::CreateDirectoryW;
};

// The file system of windows_file_system() on the given calls; `wine` says
// whether the system is Wine (links_can_pass_as_files).
std::unique_ptr<UpdateFileSystem> make_win32_file_system(const Win32FileCalls& calls, bool wine);

// The identity of the file or folder open on `handle`, the same for every
// name it is reached by: its volume's serial number and its 128-bit file ID
// (the 64-bit file index where the system has no such ID).
Result<FileIdentity> file_identity(HANDLE handle);

// Whether this process runs under Wine, whose ntdll exports wine_get_version.
bool running_under_wine();

// create_file_handle through the given CreateFileW.
Result<RawFileHandle> create_file_handle(const std::u16string& path, decltype(&::CreateFileW) create_file);
