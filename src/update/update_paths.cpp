/*
 * Turns a path without a parent into an error instead of an empty folder.
 */
#include "update/update_paths.h"

#include "base/win_path.h"

Result<std::u16string> application_folder_of(std::u16string_view path) {
    auto parent = parent_path(path);
    if (!parent) return fail(Error::other("Could not get parent path of uninstdat"));
    return *parent;
}
