// Where the list of the protected folders comes from, and how it is gathered:
// each source's folders, each by every name the system gives it. The sources
// are the system's (app_folder_calls_win32.cpp); a test gives its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/app_folder_rule.h"

class ProtectedFolderSources {
public:
    virtual ~ProtectedFolderSources() = default;
    // The path of every folder in the system's register of known folders
    // (the known-folder manager), per user and common; one without a path
    // is left out.
    virtual std::vector<std::u16string> registered_folders() = 0;
    // The known folders asked for one by one, the 64-bit Program Files and
    // Common Files (which the registry names for a 32-bit process), and Temp.
    virtual std::vector<std::u16string> listed_folders() = 0;
    // The users folder and the registry's profiles folder.
    virtual std::vector<std::u16string> profile_parents() = 0;
    virtual std::optional<std::u16string> windows_folder() = 0;
    // Under Wine, the Unix home as Wine names it in WINEHOMEDIR ("\??\Z:\home\me").
    virtual std::optional<std::u16string> wine_home() = 0;
    // The other names of an existing folder: the names the system keeps for
    // it once it is opened, links followed. None when it cannot be opened.
    virtual std::vector<std::u16string> other_names(const std::u16string& folder) = 0;
};

// Every folder of every source, each followed by its other names.
ProtectedFolders gather_protected_folders(ProtectedFolderSources& sources);

// The system's sources, as protected_folders() gathers them (Windows).
std::unique_ptr<ProtectedFolderSources> protected_folder_sources();
