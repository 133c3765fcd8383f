// What every step of the file-level update works with: the run's log, the
// retry mechanism's pause and prompt, and the file system.
#pragma once

#include "base/log.h"
#include "base/retry.h"
#include "update/update_file_system.h"

struct UpdateContext {
    const Log& log;
    const RetryHooks& retry;
    UpdateFileSystem& fs;
};
