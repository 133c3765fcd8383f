// The folder check mode on the real system: the update's own rule, file
// system and removal; no box, no log file; the reason on standard output.
#include "base/std_streams.h"
#include "base/text.h"
#include "main/modes.h"
#include "update/app_folder_system.h"
#include "update/folder_check.h"

int run_check_folder(const std::u16string& folder) {
    AppFolderSystem system{
        .system_folders = system_folders,
        .resolved_names = resolved_folder_names,
        .identity = folder_identity,
    };
    auto checked = check_folder_for_install(folder, system, windows_file_system());
    if (checked) return CHECK_FOLDER_ACCEPTED;
    write_stdout(checked.error().text() + "\n");
    return CHECK_FOLDER_REFUSED;
}
