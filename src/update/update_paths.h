// The paths of an update, all derived from the code path: the application
// folder (its parent), the update folder and the uninstall log inside it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

// The update folder's name, inside the application folder. The installer
// puts the new version there (packaging/updater.isi: PayloadDir and its
// [InstallDelete]), the round trip test, the sample and the scripts build
// their trees with it, and the uninstall log's records point into it until
// they are rebased: the name is part of the installer's contract.
inline constexpr std::u16string_view UPDATE_FOLDER_NAME = u"_";

// The uninstall log that Inno Setup's installer writes into the application
// folder, and its uninstaller reads.
inline constexpr std::u16string_view UNINSTALL_LOG_NAME = u"unins000.dat";

// The folder that holds `path` (the code path or the uninstall log): fails
// for a root, which has none.
Result<std::u16string> application_folder_of(std::u16string_view path);
