// Choosing the program's mode from its arguments, and the modes themselves.
#pragma once

#include <string>
#include <vector>

#include "base/retry.h"

enum class Mode { Parse, ErrorDemo, WindowDemo, RetrySimulation, Version, CheckFolder, Update };

// Flags count only with the exact argument count and case; anything else is
// the update mode. "--check-folder" as the first argument is the folder check
// with any count: with other than one folder after it, it is bad usage, never
// an update.
Mode choose_mode(const std::vector<std::u16string>& args);

// Drops every argument that begins with "--", entry 0 included.
std::vector<std::u16string> filter_update_arguments(const std::vector<std::u16string>& args);

// The update mode's flags, in their exact case anywhere after the program's
// name (the filter above then drops them, as an older updater does).
struct UpdateFlags {
    bool unattended = false;   // --unattended: every box is answered at once, no one waited for
    bool force_close = false;  // --force-close: copies that stay after the wait are ended
};
UpdateFlags read_update_flags(const std::vector<std::u16string>& args);

// Each returns the process's exit code.
int run_parse_mode(const std::u16string& log_path);
int run_error_demo(const std::string& bare_log_name);
int run_window_demo();
int run_retry_simulation(const std::string& bare_log_name);
// The retry simulation's step, which is none of the update's.
inline constexpr RetryStep SIMULATED_FAILURE_STEP{"simulating a failed retry operation", 5, ""};
int run_update(const std::vector<std::u16string>& args, const UpdateFlags& flags);

// The folder check's exit codes (1 is bad usage): the folder may be the
// application folder, or it is refused and the reason is on standard output.
inline constexpr int CHECK_FOLDER_ACCEPTED = 0;
inline constexpr int CHECK_FOLDER_REFUSED = 3;
int run_check_folder(const std::u16string& folder);
