// Rebasing the uninstall log onto the application folder once the update has
// moved there from the update folder. Best effort: a failure is logged as two
// warnings (a third with the system's reason when the second names only the
// field that could not be written) and the update still counts as done, since
// the new version is in place either way; only the uninstaller would then
// miss the moved files.
#pragma once

#include <string>

#include "base/log.h"

void patch_uninstdat(const Log& log, const std::u16string& uninstall_log_path);
