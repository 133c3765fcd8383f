/*
 * Sorts the sources' folders into three separate lists and keeps duplicates, so a folder that two
 * sources report is resolved and listed twice.
 */
#include "update/protected_folder_sources.h"

ProtectedFolders gather_protected_folders(ProtectedFolderSources& sources) {
    ProtectedFolders out;
    auto add = [&](std::vector<std::u16string>& to, const std::u16string& folder) {
        if (folder.empty()) return;
        // Added before the other names are asked for, so a folder that cannot be opened is still
        // listed under its given name.
        to.push_back(folder);
        for (std::u16string& name : sources.other_names(folder)) to.push_back(std::move(name));
    };
    for (const std::u16string& folder : sources.registered_folders()) add(out.folders, folder);
    for (const std::u16string& folder : sources.listed_folders()) add(out.folders, folder);
    // The home comes as an object name, so it is converted first; an empty result is dropped by
    // add.
    if (auto home = sources.wine_home()) add(out.folders, path_of_object_name(*home));
    for (const std::u16string& folder : sources.profile_parents()) add(out.profile_parents, folder);
    if (auto windows = sources.windows_folder()) add(out.protected_trees, *windows);
    return out;
}
