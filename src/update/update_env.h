// What every step of the file-level update works with: the run's log, the
// retry mechanism's pause and prompt, and the file system; and the steps'
// texts and limits (update_steps.h).
#pragma once

#include <string>
#include <string_view>

#include "base/log.h"
#include "base/retry.h"
#include "update/update_steps.h"
#include "base/text.h"
#include "update/update_file_system.h"

struct UpdateEnv {
    const Log& log;
    const RetryHooks& retry;
    UpdateFileSystem& fs;
};

// The update folder's name, inside the application folder. The installer
// puts the new version there (packaging/updater.isi: PayloadDir and its
// [InstallDelete]), the round trip test, the sample and the scripts build
// their trees with it, and the uninstall log's records point into it until
// they are rebased: the name is part of the installer's contract.
inline constexpr std::u16string_view UPDATE_FOLDER_NAME = u"_";
