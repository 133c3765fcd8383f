// The update mode on the real system: the log file, the processes, the
// progress window, the file system and the failure report.
#pragma once

#include <string>
#include <vector>

#include "main/modes.h"

// `args`: the arguments left after filter_update_arguments. Returns the
// update driver's exit code (update_driver.h), or UPDATE_FAILED when the log
// cannot be created.
int run_update(const std::vector<std::u16string>& args, const UpdateFlags& flags);
