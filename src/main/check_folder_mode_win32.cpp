/*
 * Runs the install folder check with the Windows calls and turns its result into an exit code;
 * acceptance prints nothing.
 */
#include "main/check_folder_mode.h"

#include "base/std_streams.h"
#include "base/text.h"
#include "update/app_folder_calls.h"
#include "update/folder_check.h"

int run_check_folder(const std::u16string& folder) {
    auto checked = check_folder_for_install(folder, windows_app_folder_calls(), windows_file_system());
    if (checked) return CHECK_FOLDER_ACCEPTED;
    write_stdout(checked.error().text() + "\n");
    return CHECK_FOLDER_REFUSED;
}
