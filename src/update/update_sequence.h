// The file-level update, in its fixed order: check the update folder (that
// its entries can land and its folders can move), remove the old
// installation, move the update into place, then patch the uninstall log.
// There is no way back once the old installation's files are closed.
#pragma once

#include <string>

#include "update/update_context.h"

// `code_path`: the application's main executable, absolute, already checked.
Result<void> do_update(const UpdateContext& context, const std::u16string& code_path);

// Everything but the patch; derives the application and update folders from
// the uninstall log's path.
Result<void> move_update(const UpdateContext& context, const std::u16string& uninstall_log_path);
