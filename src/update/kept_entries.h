// The entries of the application folder that an update keeps: the update
// folder, the installer's tools folder and the uninstaller's files. The
// collection passes them over, and the update folder may not land on them.
#pragma once

#include <string_view>

// The folder that the installer fills straight, not through the update
// folder: every update keeps it.
inline constexpr std::u16string_view TOOLS_FOLDER_NAME = u"tools";
// What the landing check's error for a top-level "tools" of the update
// folder adds: the fix lies in the installer script.
inline constexpr std::string_view TOOLS_THROUGH_UPDATE_FOLDER_FIX =
    ": the installer must install tools straight into the application folder's tools folder, not through the "
    "update folder (packaging/README.md says how)";

// Whether an entry directly in the application folder stays (exact case):
// "_", "tools" and every name that begins with "unins".
bool is_kept_top_level_name(std::u16string_view name);
// The uninstaller's own files, in any letter case: "unins", three digits and
// ".dat", ".exe" or ".msg" (unins000.dat, UNINS001.EXE). Other names that
// begin with "unins" are the application's (uninstall-guide.txt).
bool is_uninstaller_file_name(std::u16string_view name);
