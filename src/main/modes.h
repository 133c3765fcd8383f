// Choosing the program's mode from its arguments, and the modes themselves.
#pragma once

#include <string>
#include <vector>

enum class Mode { Parse, ErrorDemo, WindowDemo, RetrySimulation, Version, Update };

// Flags count only with the exact argument count and case; anything else is
// the update mode.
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
int run_update(const std::vector<std::u16string>& args, const UpdateFlags& flags);
