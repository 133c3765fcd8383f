// Collecting the old installation, the first phase of its removal: the tree
// read breadth-first, every file opened for deletion and every folder opened
// as its removal will need it, links found before anything is deleted.
#pragma once

#include <string>

#include "update/old_installation.h"
#include "update/update_context.h"

// Reads the tree breadth-first, opens every file of the old installation and
// checks that every folder of it can be removed (open_folder_for_removal),
// each through the retry mechanism. The kept entries of the top level
// (kept_entries.h) are passed over. Links are neither opened nor followed; a
// link inside a folder that the update could only remove through its target
// (a Unix link under Wine) fails the collection after the prompt, unless the
// user removed it (update_folder_links.h). Nothing is deleted.
Result<OldInstallation> collect_old_installation(const UpdateContext& context, const std::u16string& app_folder);
