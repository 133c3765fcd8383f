// The check an installer runs before it writes into a folder (the program's
// --check-folder mode): the folder may be the application folder by the
// update's own rule, what the installer writes there directly is no link, and
// a leftover update folder of an interrupted update is removed the update's
// way, never through a link. That removal is the only change it makes.
#pragma once

#include <string>

#include "base/error.h"
#include "update/app_folder_calls.h"
#include "update/update_file_system.h"
#include "update/update_paths.h"

// The record of ownership that the installer writes into the application
// folder at every install (packaging/updater.isi reads and writes it).
inline constexpr std::u16string_view OWNERSHIP_RECORD_NAME = u"unins-owner.txt";

// The entries of the application folder that an installer writes itself.
inline constexpr std::u16string_view INSTALLER_WRITTEN_ENTRIES[] = {UPDATE_FOLDER_NAME, u"tools", UNINSTALL_LOG_NAME,
                                                                    OWNERSHIP_RECORD_NAME};

// Fails with the reason (one line) when `folder` may not be the application
// folder, one of its installer-written entries is a link or cannot be looked
// at, or a leftover "_" cannot be removed. A folder that does not exist yet
// passes the rule's judgement alone.
Result<void> check_folder_for_install(const std::u16string& folder, const AppFolderCalls& calls, UpdateFileSystem& fs);
