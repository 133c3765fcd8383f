// Which folder an update may empty. The update deletes everything in the
// application folder except a few kept names, so that folder must be one the
// application has to itself: never a drive or share root, never one of the
// system's own folders or the user's, never a folder that holds one of them,
// nothing inside the Windows folder. Paths are compared as the system compares
// them, without asking it; the other names a folder has (a link's target, a
// drive letter mapped to it) are the system's to give, as further entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The folders that the system and the user own, which an update must never
// empty, each by every name the system gives it.
struct ProtectedFolders {
    // Every known folder (Program Files, ProgramData, the Public folders, the
    // user's profile, Desktop, Documents, AppData, Saved Games and the like),
    // Temp, and under Wine the Unix home.
    std::vector<std::u16string> folders;
    // Folders whose every child is a user's profile (the users folder).
    std::vector<std::u16string> profile_parents;
    // Folders that are the system's with all they hold (the Windows folder).
    std::vector<std::u16string> protected_trees;
};

// False for a drive, share or volume root, for any of `protected_folders.folders`
// and any folder that holds one of them, for any child of a profile parent,
// and for a protected tree, what holds it and all inside it. `folder` is absolute.
bool may_be_application_folder(std::u16string_view folder, const ProtectedFolders& protected_folders);

// The path as the system compares paths: the extended-length form ("\\?\C:\...",
// "\\?\UNC\server\share\..."), its names as the system reads them, without
// "." and "..", without trailing separators, and upper-cased. Two spellings of
// one path ("c:/App/", "\\?\C:\APP", "C:\App.") give the same text.
std::u16string comparable_path(std::u16string_view path);

// The name the system keeps for an open file or folder (NtQueryObject's) as
// a path: "\??\C:\x" (the form Wine gives) is "\\?\C:\x", a share's
// "\Device\Mup\server\share\x" is "\\?\UNC\server\share\x", and another
// device's "\Device\HarddiskVolume3\x" is "\\?\GLOBALROOT\Device\HarddiskVolume3\x",
// whose root is the volume's.
std::u16string path_of_object_name(std::u16string_view object_name);
