// What the system says about the application folder before an update starts:
// its own folders and the user's, the folder's other names and its identity
// (Windows).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "update/app_folder_rule.h"

// Every known folder the system registers or names (the known-folder
// manager's, the 64-bit Program Files from the registry, the profiles folder,
// Temp, under Wine the Unix home) with every name the system gives each, and
// the Windows folder as a system tree. A folder the system cannot name is
// left out.
SystemFolders system_folders();

// The names the system keeps for the folder once it is opened, links
// followed: the final path ("\\?\C:\Program Files\App") where the system
// gives one, and the open handle's name as a path (see path_of_object_name),
// which Wine gives past 260 characters too. None when it cannot be opened.
std::vector<std::u16string> resolved_folder_names(const std::u16string& folder);

// The folder's identity, from the handle of the folder opened with links
// followed: FILE_ID_INFO where the system has it, else the volume serial and
// 64-bit file index. nullopt when the folder cannot be opened or the system
// gives no ID.
std::optional<FolderIdentity> folder_identity(const std::u16string& folder);
