#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "base/text.h"
#include "base/win_path.h"
#include "update/app_folder_system.h"
#include "update/long_path.h"

namespace {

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

// SHGetKnownFolderPath's buffers are freed with CoTaskMemFree, which lives in
// ole32; the program does not import ole32, so it is looked up here, from
// the system folder only. Should it be missing, the few buffers stay: the
// folders matter more.
using TaskMemFree = void(WINAPI*)(void*);

TaskMemFree task_mem_free() {
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    std::u16string path = std::u16string(u16(system, n)) + u"\\ole32.dll";
    HMODULE ole32 = LoadLibraryW(wide(path));
    if (!ole32) return nullptr;
    return reinterpret_cast<TaskMemFree>(reinterpret_cast<void*>(GetProcAddress(ole32, "CoTaskMemFree")));
}

std::optional<std::u16string> registry_text(HKEY root, const wchar_t* key_name, const wchar_t* value) {
    HKEY key;
    if (RegOpenKeyExW(root, key_name, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<wchar_t> buffer(MAX_PATH);
    std::optional<std::u16string> out;
    for (;;) {
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        // REG_EXPAND_SZ values come back expanded ("%SystemDrive%\Users").
        LONG r = RegGetValueW(key, nullptr, value, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
        if (r == ERROR_MORE_DATA) {
            buffer.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        if (r == ERROR_SUCCESS) out = std::u16string(u16(buffer.data(), wcslen(buffer.data())));
        break;
    }
    RegCloseKey(key);
    return out;
}

void add(std::vector<std::u16string>& to, std::optional<std::u16string> folder) {
    if (folder && !folder->empty()) to.push_back(std::move(*folder));
}

std::optional<std::u16string> known_folder(const KNOWNFOLDERID& id, TaskMemFree free_path) {
    PWSTR path = nullptr;
    std::optional<std::u16string> out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        out = std::u16string(u16(path, wcslen(path)));
    if (free_path) free_path(path);
    return out;
}

} // namespace

SystemFolders system_folders() {
    SystemFolders out;
    TaskMemFree free_path = task_mem_free();
    for (const KNOWNFOLDERID* id : SYSTEM_KNOWN_FOLDERS) add(out.folders, known_folder(*id, free_path));
    // The users folder: every folder in it is someone's profile, also the
    // profiles of users that this process knows nothing of.
    add(out.profile_parents, known_folder(FOLDERID_UserProfiles, free_path));
    const wchar_t* const current_version = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    add(out.folders, registry_text(HKEY_LOCAL_MACHINE, current_version, L"ProgramW6432Dir"));
    add(out.folders, registry_text(HKEY_LOCAL_MACHINE, current_version, L"CommonW6432Dir"));

    std::vector<wchar_t> temp(MAX_PATH + 1);
    DWORD n = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (n > temp.size()) {
        temp.resize(n);
        n = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    }
    if (n > 0 && n < temp.size()) add(out.folders, std::u16string(u16(temp.data(), n)));

    add(out.profile_parents, registry_text(HKEY_LOCAL_MACHINE,
                                           L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                                           L"ProfilesDirectory"));
    return out;
}

std::optional<std::u16string> resolved_folder_path(const std::u16string& folder) {
    // The folder named on the command line, read as the system reads it ("App." is "App").
    UniqueFile handle(CreateFileW(wide(extended_length_path(path_as_system_reads(folder))), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return std::nullopt;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) return std::u16string(u16(buffer.data(), n));
        buffer.resize(n + 1);
    }
}
