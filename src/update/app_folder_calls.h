// What the application folder's rule asks of the system before an update
// starts or an installer writes: the protected folders, the folder's other
// names and its identity. The calls are a table, so that the rule is tested
// without a system; `windows_app_folder_calls` gives Windows' own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "update/app_folder_rule.h"
#include "update/update_lock_name.h"

struct AppFolderCalls {
    std::function<ProtectedFolders()> protected_folders;
    // The names the system gives the folder once it is opened (links, short
    // names, drive letters resolved); none when it cannot say.
    std::function<std::vector<std::u16string>(const std::u16string& folder)> resolved_names;
    // What every spelling of the folder shares (volume and file ID); nullopt
    // when the system cannot say.
    std::function<std::optional<FolderIdentity>(const std::u16string& folder)> identity;
};

// The calls below, as the table (Windows).
AppFolderCalls windows_app_folder_calls();

// Every known folder the system registers or names (the known-folder
// manager's, the 64-bit Program Files from the registry, the profiles folder,
// Temp, under Wine the Unix home) with every name the system gives each, and
// the Windows folder as a protected tree. A folder the system cannot name is
// left out.
ProtectedFolders protected_folders();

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
