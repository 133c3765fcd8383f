// Links that the update could only remove or rename through their targets:
// Unix symbolic links under Wine, whose every call (delete, remove, rename)
// reaches the target. They are found before anything is deleted, and the user
// is asked to remove them.
#pragma once

#include <string>

#include "update/update_context.h"

// What a link that was asked about turned out to be on a later look.
enum class LinkRecheck { Gone, NowItself };

Error link_in_old_installation(const std::u16string& path);
Error link_in_update_folder(const std::u16string& path);

// Asks through the retry mechanism, at once (waiting removes no link), until
// the entry `name` of a folder whose resolved name is `folder_resolved` no
// longer leads elsewhere: gone, or replaced by an entry of its own. Cancel
// returns `link_error` of its path, which each attempt logs as a warning.
Result<LinkRecheck> wait_for_link_removal(const UpdateContext& context, const std::u16string& path,
                                          const std::u16string& folder_resolved, const std::u16string& name,
                                          Error (*link_error)(const std::u16string& path));

// Fails, before anything is deleted, while the update folder is such a link
// or holds one among its entries, which move_update_entries renames one by
// one. (What lies deeper moves with its folder, links as links.)
Result<void> check_update_folder_links(const UpdateContext& context, const std::u16string& update_folder);
