// Which folder an update may empty. The update deletes everything in the
// application folder except a few kept names, so that folder must be one the
// application has to itself: never a drive or share root, never one of the
// system's own folders or the user's, never a folder that holds one of them.
// Paths are compared as the system compares them, without asking it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The folders that the system and the user own, as the system names them.
struct SystemFolders {
    // The Windows, system, Program Files, ProgramData, users and Public
    // folders, the user's profile, Desktop, Documents, AppData and the like.
    std::vector<std::u16string> folders;
    // Folders whose every child is a user's profile (the users folder).
    std::vector<std::u16string> profile_parents;
};

// False for a drive, share or volume root, for any of `system.folders` and
// any folder that holds one of them, and for any child of a profile parent.
// `folder` is absolute.
bool may_be_application_folder(std::u16string_view folder, const SystemFolders& system);

// The path as the system compares paths: the extended-length form ("\\?\C:\...",
// "\\?\UNC\server\share\..."), its names as the system reads them, without
// "." and "..", without trailing separators, and upper-cased. Two spellings of
// one path ("c:/App/", "\\?\C:\APP", "C:\App.") give the same text.
std::u16string comparable_path(std::u16string_view path);

// The name of the lock that one update of `folder` holds: "quorvane-updater-"
// and a hash of the folder's comparable path in 16 hexadecimal digits, a valid
// name for a kernel object in any namespace.
std::u16string update_lock_name(std::u16string_view folder);
