/*
 * Gathers from Windows the folders that an application folder is checked against, and the names
 * and identity of one given folder. WindowsFolderSources answers from the known-folder calls, the
 * registry, the temp path and the environment, and gather_protected_folders makes the
 * ProtectedFolders from it. resolved_folder_names and folder_identity each open the folder afresh
 * through open_folder and read from that handle. A source that fails yields nullopt or an empty
 * list instead of an error, so the remaining sources still count.
 */
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>
#include <vector>

#include "base/long_path.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "base/win_path.h"
#include "update/app_folder_calls.h"
#include "update/known_folder_manager.h"
#include "update/protected_folder_sources.h"
#include "update/update_file_system.h"
#include "update/win32_file_calls.h"

namespace {

// An entry for which the system gives no path is dropped by add, so the list may name folders that
// a given Windows or process does not have.
const KNOWNFOLDERID* const SYSTEM_KNOWN_FOLDERS[] = {
    &FOLDERID_Windows, &FOLDERID_System, &FOLDERID_SystemX86,
    // From a 32-bit process on 64-bit Windows the first is "Program Files
    // (x86)"; the X64 ones are not given to 32-bit processes at all (the
    // registry names them, below).
    &FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramFilesX64,
    &FOLDERID_ProgramFilesCommon, &FOLDERID_ProgramFilesCommonX86, &FOLDERID_ProgramFilesCommonX64,
    &FOLDERID_ProgramData,
    &FOLDERID_Public, &FOLDERID_PublicDesktop, &FOLDERID_PublicDocuments, &FOLDERID_PublicDownloads,
    &FOLDERID_PublicMusic, &FOLDERID_PublicPictures, &FOLDERID_PublicVideos,
    &FOLDERID_CommonStartMenu, &FOLDERID_CommonPrograms, &FOLDERID_CommonStartup,
    &FOLDERID_Profile, &FOLDERID_Desktop, &FOLDERID_Documents, &FOLDERID_Downloads,
    &FOLDERID_Pictures, &FOLDERID_Music, &FOLDERID_Videos,
    &FOLDERID_RoamingAppData, &FOLDERID_LocalAppData, &FOLDERID_LocalAppDataLow,
    &FOLDERID_StartMenu, &FOLDERID_Programs, &FOLDERID_Startup,
};

// Reads from the 64-bit view of the registry even in a 32-bit process, which would otherwise be
// redirected to the 32-bit keys. A missing key, a missing value or a value that is not text gives
// nullopt.
std::optional<std::u16string> registry_text(HKEY root, const wchar_t* key_name, const wchar_t* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, key_name, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    const UniqueRegistryKey owner(key);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // RegGetValueW overwrites this with the size it used or needs, so it is set from the
        // buffer again on each round.
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        // REG_EXPAND_SZ values come back expanded ("%SystemDrive%\Users").
        LONG r = RegGetValueW(key, nullptr, value, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
        if (r == ERROR_MORE_DATA) {
            // The size needed comes in bytes: 600 gives 600 / 2 + 1 = 301 characters, the extra
            // one covering an odd count.
            buffer.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        if (r != ERROR_SUCCESS) return std::nullopt;
        // RegGetValueW makes sure of a terminating null, so wcslen stays within the buffer.
        return std::u16string(as_char16(buffer.data(), wcslen(buffer.data())));
    }
}

// Drops nullopt and empty text alike, so callers can pass a lookup's result on unchecked.
void add(std::vector<std::u16string>& to, std::optional<std::u16string> folder) {
    if (folder && !folder->empty()) to.push_back(std::move(*folder));
}

// With KF_FLAG_DONT_VERIFY a folder is named even if it does not exist at the moment.
std::optional<std::u16string> known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::optional<std::u16string> out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        out = std::u16string(as_char16(path, wcslen(path)));
    // The path has to be freed whether or not the call succeeded; by now out holds its own copy.
    free_task_memory(path);
    return out;
}

std::optional<std::u16string> environment_text(const wchar_t* name) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // On success n leaves out the terminating null, on a short buffer it counts it. With 260
        // characters of room, a value of 259 returns 259 and is taken; one of 260 returns 261, and
        // the loop tries again with that size. A variable that is unset or empty gives nullopt.
        DWORD n = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) return std::u16string(as_char16(buffer.data(), n));
        buffer.resize(n);
    }
}

std::optional<std::u16string> temp_folder() {
    std::vector<wchar_t> temp(MAX_PATH + 1);
    DWORD n = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    // A result above the buffer's size is the size needed. The call is repeated once only; if the
    // path still does not fit, the check below gives nullopt.
    if (n > temp.size()) {
        temp.resize(n);
        n = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    }
    if (n > 0 && n < temp.size()) return std::u16string(as_char16(temp.data(), n));
    return std::nullopt;
}

// The folder itself, links followed, for reading its names and its ID.
UniqueFile open_folder(const std::u16string& folder) {
    // Read as the system reads the command line's folder ("App." is "App").
    return UniqueFile(CreateFileW(as_wchar(extended_length_path(path_as_system_reads(folder))), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<std::u16string> final_path(HANDLE handle) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) return std::u16string(as_char16(buffer.data(), n));
        // A result equal to the buffer's size also counts as too small above; the one more makes
        // the buffer grow even then, so the loop cannot repeat with the same size.
        buffer.resize(n + 1);
    }
}

// Keeps no state: each call asks the system again. The order within the lists carries no rank, and
// duplicates are not removed here.
class WindowsFolderSources final : public ProtectedFolderSources {
public:
    std::vector<std::u16string> registered_folders() override { return known_folder_manager_paths(); }

    std::vector<std::u16string> listed_folders() override {
        std::vector<std::u16string> out;
        for (const KNOWNFOLDERID* id : SYSTEM_KNOWN_FOLDERS) add(out, known_folder(*id));
        const wchar_t* const current_version = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
        // These registry values name the 64-bit Program Files and Common Files folders, which a
        // 32-bit process does not get from the loop above.
        add(out, registry_text(HKEY_LOCAL_MACHINE, current_version, L"ProgramW6432Dir"));
        add(out, registry_text(HKEY_LOCAL_MACHINE, current_version, L"CommonW6432Dir"));
        add(out, temp_folder());
        return out;
    }

    std::vector<std::u16string> profile_parents() override {
        // Every folder in them is someone's profile, also the profiles of
        // users that this process knows nothing of.
        std::vector<std::u16string> out;
        // The profiles folder is asked for in two ways, so that one answer is enough if the other
        // is missing.
        add(out, known_folder(FOLDERID_UserProfiles));
        add(out, registry_text(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                               L"ProfilesDirectory"));
        return out;
    }

    std::optional<std::u16string> windows_folder() override { return known_folder(FOLDERID_Windows); }

    std::optional<std::u16string> wine_home() override {
        // Only where the system is Wine: elsewhere the variable means nothing.
        if (!running_under_wine()) return std::nullopt;
        return environment_text(L"WINEHOMEDIR");
    }

    std::vector<std::u16string> other_names(const std::u16string& folder) override {
        return resolved_folder_names(folder);
    }
};

} // namespace

std::unique_ptr<ProtectedFolderSources> protected_folder_sources() {
    return std::make_unique<WindowsFolderSources>();
}

ProtectedFolders protected_folders() { return gather_protected_folders(*protected_folder_sources()); }

std::vector<std::u16string> resolved_folder_names(const std::u16string& folder) {
    std::vector<std::u16string> out;
    // open_folder asks only for the right to read attributes and shares reading, writing and
    // deleting, so the open handle does not keep others from using the folder. Its backup flag is
    // what lets CreateFileW open a directory at all.
    UniqueFile handle = open_folder(folder);
    if (!handle) return out;
    // The two names are looked up independently: if one lookup fails, the other name is still
    // returned.
    add(out, final_path(handle.get()));
    if (auto name = windows_file_system().resolved_name(handle.get())) add(out, path_of_object_name(*name));
    return out;
}

std::optional<FolderIdentity> folder_identity(const std::u16string& folder) {
    UniqueFile handle = open_folder(folder);
    if (!handle) return std::nullopt;
    auto id = file_identity(handle.get());
    // An ID of all zeros is taken as no ID; otherwise different folders reported that way on one
    // volume would look like the same folder.
    if (!id || (id->id_low == 0 && id->id_high == 0)) return std::nullopt;
    FolderIdentity out;
    out.volume_serial = id->volume;
    // Lowest byte first, whatever the processor's byte order: an id_low of 0x0102 gives file_id[0]
    // = 0x02 and file_id[1] = 0x01. id_high fills bytes 8 to 15 the same way.
    for (int i = 0; i < 8; ++i) {
        out.file_id[i] = static_cast<std::uint8_t>(id->id_low >> (8 * i));
        out.file_id[8 + i] = static_cast<std::uint8_t>(id->id_high >> (8 * i));
    }
    return out;
}

AppFolderCalls windows_app_folder_calls() {
    return {
        .protected_folders = protected_folders, .resolved_names = resolved_folder_names, .identity = folder_identity};
}
