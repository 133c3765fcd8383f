// Choosing the program's mode from its arguments, and the update mode's flags.
#pragma once

#include <string>
#include <vector>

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
