// The folder check mode (--check-folder FOLDER) on the real system: the
// update's own rule, file system and removal; no box, no log file.
#pragma once

#include <string>

// The exit codes (1 is bad usage): the folder may be the application folder,
// or it is refused and the reason is on standard output.
inline constexpr int CHECK_FOLDER_ACCEPTED = 0;
inline constexpr int CHECK_FOLDER_REFUSED = 3;
int run_check_folder(const std::u16string& folder);
