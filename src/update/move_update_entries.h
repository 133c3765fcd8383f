// Moving the new version into place: every entry of the update folder is
// renamed one level up into the application folder (same volume, so a whole
// subfolder moves in one step), then the emptied update folder is removed.
// Before anything is deleted, the checks below make sure every entry can land
// and every folder can move.
//
// Windows refuses to rename a folder while any file below it is open, by any
// program, and the update folder was written seconds before: a scanner, the
// search indexer or a sync client often has one of its files open. Each such
// folder is tried before anything is deleted, and one that still will not
// move is made anew in the application folder and filled entry by entry (a
// file open with delete sharing can be renamed).
#pragma once

#include <string>

#include "update/update_context.h"

// Fails, before anything is opened, when an entry of the update folder would
// land on an entry that the update keeps or that it must not replace: a
// folder can replace nothing and nothing can replace a folder, so neither a
// kept entry nor a link of either kind (both stay) may meet a folder; and
// nothing replaces the uninstaller's own files (the uninstall log among them),
// which a copy from the update would break. What is there is
// looked up through the system, as the rename will find it: in any letter
// case, by its short name too, and judged by its real name.
Result<void> check_update_entries_can_land(const UpdateContext& context, const std::u16string& app_folder,
                                           const std::u16string& update_folder);

// Renames every folder of the update folder to an unused name beside it and
// back, each through the retry mechanism. Fails when either rename fails for
// good (a folder left under its temporary name among them); changes nothing
// else.
Result<void> check_update_folders_can_move(const UpdateContext& context, const std::u16string& update_folder);

// A folder whose rename fails is created in the application folder and its
// entries are moved into it, each the same way; files and links are renamed
// through the retry mechanism.
Result<void> move_update_entries(const UpdateContext& context, const std::u16string& app_folder,
                                 const std::u16string& update_folder);
