// Moving the new version into place: every entry of the update folder is
// renamed one level up into the application folder (same volume, so a whole
// subfolder moves in one step), then the emptied update folder is removed.
#pragma once

#include <string>

#include "update/update_env.h"

Result<void> move_update_entries(const UpdateEnv& env, const std::u16string& app_folder,
                                 const std::u16string& update_folder);
