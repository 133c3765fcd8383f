// What the system says about the application folder before an update starts:
// its own folders and the user's, the folder's real path, and the lock that
// keeps a second update of the same folder out (Windows).
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "base/unique_handle.h"
#include "update/app_folder_rule.h"

// The Windows, system, Program Files (both, with their Common Files),
// ProgramData, users and Public folders, and the current user's profile,
// Desktop, Documents, Downloads, Pictures, Music, Videos, AppData, Start
// Menu and temporary folders. A folder the system cannot name is left out.
SystemFolders system_folders();

// The folder's full path as the system resolves it, with links and short
// names resolved ("\\?\C:\Program Files\App"); nullopt when the system
// cannot say.
std::optional<std::u16string> resolved_folder_path(const std::u16string& folder);

// A named lock per application folder, held until the owner is dropped or
// the process ends.
class UpdateLock {
public:
    // Takes the lock called `name` (update_lock_name): false, holding nothing,
    // when another process holds it, in this session or, where the system
    // lets this process see it, in another user's.
    Result<bool> take(const std::u16string& name);

private:
    UniqueKernelHandle local_, global_;
};
