// What every step of the file-level update works with: the run's log, the
// retry mechanism's pause and prompt, and the file system.
#pragma once

#include <string>
#include <string_view>

#include "main/log.h"
#include "main/text.h"
#include "update/retry.h"
#include "update/update_file_system.h"

struct UpdateEnv {
    const Log& log;
    const RetryHooks& retry;
    UpdateFileSystem& fs;
};

inline constexpr std::u16string_view UPDATE_FOLDER_NAME = u"_";

// A path or name as the log and the prompts show it: parts that are not valid
// Unicode become U+FFFD.
inline std::string shown(std::u16string_view path) { return utf16_to_utf8_lossy(path); }
