#include <windows.h>

#include <winternl.h>

#include <cstring>

#include "base/entry_handle_win32.h"
#include "base/long_path.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "base/win_path.h"
#include "update/update_file_system.h"
#include "update/win32_file_calls.h"

namespace {

// The extended-length form of a path: every call gets it, so that paths
// deeper than MAX_PATH work throughout.
std::u16string long_path(const std::u16string& path) { return extended_length_path(path); }

FolderEntry entry_from(const WIN32_FIND_DATAW& data) {
    return {std::u16string(as_char16(data.cFileName, wcslen(data.cFileName))), data.dwFileAttributes,
            (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0};
}

bool is_dot_entry(const WIN32_FIND_DATAW& data) {
    return wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0;
}

HANDLE find_first(const Win32FileCalls& calls, const std::u16string& pattern, WIN32_FIND_DATAW& data) {
    return calls.find_first_file(as_wchar(pattern), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
}

class Win32Listing final : public FolderListing {
public:
    // `first` holds the first entry when `handle` is valid.
    Win32Listing(UniqueFind handle, const WIN32_FIND_DATAW& first)
        : find_(std::move(handle)), data_(first), pending_(true) {}

    Result<std::optional<FolderEntry>> next() override {
        if (!find_) return std::nullopt;
        for (;;) {
            if (!pending_) {
                if (!FindNextFileW(find_.get(), &data_)) {
                    DWORD code = GetLastError();
                    if (code == ERROR_NO_MORE_FILES) return std::nullopt;
                    return fail(os_code_error(code));
                }
            }
            pending_ = false;
            if (!is_dot_entry(data_)) return entry_from(data_);
        }
    }

private:
    UniqueFind find_;
    WIN32_FIND_DATAW data_;
    bool pending_;
};

// FILE_ID_INFO and its class, which the headers declare only for programs
// that require Windows 8; Windows 7 refuses the query.
struct FileIdInfoData {
    ULONGLONG VolumeSerialNumber;
    BYTE FileId[16];
};
constexpr auto FILE_ID_INFO_CLASS = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

// Under Wine the file index alone, with no volume serial: Wine reads the
// serial from its mount manager, a request to another process for every
// handle (a millisecond under load, twice for every folder of an update),
// and the resolved name that is always compared beside the identity names
// the volume already (the Unix path Wine reaches the file by).
Result<FileIdentity> wine_identity_of(HANDLE h) {
    IO_STATUS_BLOCK io{};
    FILE_INTERNAL_INFORMATION info{};
    NTSTATUS status = NtQueryInformationFile(h, &io, &info, sizeof(info), FileInternalInformation);
    if (status != 0) return fail(os_code_error(RtlNtStatusToDosError(status)));
    return FileIdentity{0, static_cast<std::uint64_t>(info.IndexNumber.QuadPart), 0};
}

Result<FileIdentity> identity_of(HANDLE h, bool wine) { return wine ? wine_identity_of(h) : file_identity(h); }

Result<OpenedFacts> facts_of(HANDLE h, HandleNameBuffer& names, bool wine) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof(tag))) return fail(last_os_code_error());
    ASSIGN_OR_RETURN(const FileIdentity identity, identity_of(h, wine));
    ASSIGN_OR_RETURN(std::u16string resolved, names.name_of(h));
    return OpenedFacts{tag.FileAttributes, (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag.ReparseTag : 0,
                       identity, std::move(resolved)};
}

class Win32HeldEntry final : public HeldEntry {
public:
    Win32HeldEntry(UniqueFile handle, OpenedFacts facts) : handle_(std::move(handle)), facts_(std::move(facts)) {}
    const OpenedFacts& facts() const override { return facts_; }

    Result<void> remove() override {
        // The classic disposition: the system refuses it for a folder that
        // is not empty, and it takes exactly the entry this handle is open
        // on, a link and not its target.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &disposition, sizeof(disposition)))
            return fail(last_os_code_error());
        if (!handle_.close()) return fail(last_os_code_error());
        return {};
    }

private:
    UniqueFile handle_;
    OpenedFacts facts_;
};

class Win32FileSystem final : public UpdateFileSystem {
public:
    Win32FileSystem(const Win32FileCalls& calls, bool wine) : calls_(calls), wine_(wine) {}

    Result<std::unique_ptr<FolderListing>> list_folder(const std::u16string& folder) override {
        WIN32_FIND_DATAW data{};
        UniqueFind h(find_first(calls_, join_path(long_path(folder), u"*"), data));
        if (!h) {
            DWORD code = GetLastError();
            // A drive's root folder lists no "." or "..": empty, not an error.
            if (code != ERROR_FILE_NOT_FOUND) return fail(os_code_error(code));
        }
        return std::make_unique<Win32Listing>(std::move(h), data);
    }

    Result<std::uint32_t> attributes(const std::u16string& path) override {
        // Opening the path follows links; read-attributes access is never
        // refused for sharing, so a file held exclusively still answers.
        UniqueFile h(open(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
        if (!h) return fail(last_os_code_error());
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(h.get(), &info)) return fail(last_os_code_error());
        return info.dwFileAttributes;
    }

    Result<FolderEntry> entry_of(const std::u16string& path) override {
        WIN32_FIND_DATAW data{};
        UniqueFind h(find_first(calls_, long_path(path), data));
        if (!h) return fail(last_os_code_error());
        return entry_from(data);
    }

    Result<void> set_attributes(const std::u16string& path, std::uint32_t attributes) override {
        // 0 would be refused; "normal" is what a file without attributes has.
        if (!calls_.set_attributes(as_wchar(long_path(path)), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
            return fail(last_os_code_error());
        return {};
    }

    Result<std::u16string> resolved_name(const std::u16string& path) override {
        // With the reparse-point flag the system opens a link it knows as one
        // instead of its target; Wine follows a Unix link whatever the flags.
        UniqueFile h(open(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
        if (!h) return fail(last_os_code_error());
        return final_name(h.get());
    }

    Result<std::u16string> resolved_name(RawFileHandle handle) override { return final_name(handle); }

    Result<OpenedFacts> open_folder_for_removal(const std::u16string& folder) override {
        // The access and sharing of the removal itself: another program's
        // handle without delete sharing (a process's current folder is one)
        // refuses this open exactly as it would refuse the removal.
        UniqueFile h(open(folder, DELETE | FILE_READ_ATTRIBUTES,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
        if (!h) return fail(message_with_last_os_text("Failed to create directory handle: "));
        return facts_of(h.get(), names_, wine_);
    }

    Result<std::unique_ptr<HeldEntry>> open_as_itself(const std::u16string& path) override {
        // Every kind of sharing: a listing of the folder needs to open it
        // while it is held.
        UniqueFile h(open(path, DELETE | FILE_READ_ATTRIBUTES,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
        if (!h) return fail(last_os_code_error());
        ASSIGN_OR_RETURN(OpenedFacts facts, facts_of(h.get(), names_, wine_));
        return std::make_unique<Win32HeldEntry>(std::move(h), std::move(facts));
    }

    Result<RawFileHandle> create_file_handle(const std::u16string& path) override {
        return ::create_file_handle(long_path(path), calls_.create_file);
    }
    Result<void> mark_file_for_deletion(RawFileHandle h) override { return ::mark_file_for_deletion(h); }
    Result<void> unmark_file_for_deletion(RawFileHandle h) override { return ::unmark_file_for_deletion(h); }
    Result<void> close_file_handle(RawFileHandle h) override { return ::close_file_handle(h); }

    Result<void> move_replacing(const std::u16string& from, const std::u16string& to) override {
        if (!calls_.move_file(as_wchar(long_path(from)), as_wchar(long_path(to)), MOVEFILE_REPLACE_EXISTING))
            return fail(last_os_code_error());
        return {};
    }

    Result<void> create_folder(const std::u16string& path) override {
        if (!calls_.create_directory(as_wchar(long_path(path)), nullptr)) return fail(last_os_code_error());
        return {};
    }

    bool links_can_pass_as_files() const override { return wine_; }

    Result<std::uint32_t> reparse_tag(RawFileHandle handle) override {
        FILE_ATTRIBUTE_TAG_INFO info{};
        if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof(info)))
            return fail(last_os_code_error());
        return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.ReparseTag : 0;
    }

private:
    // Every kind of sharing: reading attributes or names must not get in the
    // way of anyone, nor be refused while the update itself holds a file.
    HANDLE open(const std::u16string& path, DWORD access, DWORD flags) const {
        return calls_.create_file(as_wchar(long_path(path)), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                                  nullptr);
    }

    // The name the system keeps for the open file, with its device: on
    // Windows the entry opened, under Wine the path a Unix link leads to.
    // (GetFinalPathNameByHandleW would do, but Wine's fails past MAX_PATH.)
    Result<std::u16string> final_name(HANDLE h) { return names_.name_of(h); }

    Win32FileCalls calls_;
    HandleNameBuffer names_;
    bool wine_;
};

} // namespace

std::unique_ptr<UpdateFileSystem> make_win32_file_system(const Win32FileCalls& calls, bool wine) {
    return std::make_unique<Win32FileSystem>(calls, wine);
}

// The 128-bit file ID where the system has one (it covers ReFS), else the
// 64-bit file index.
Result<FileIdentity> file_identity(HANDLE h) {
    FileIdInfoData id{};
    if (GetFileInformationByHandleEx(h, FILE_ID_INFO_CLASS, &id, sizeof(id))) {
        FileIdentity out{id.VolumeSerialNumber};
        std::memcpy(&out.id_low, id.FileId, sizeof(out.id_low));
        std::memcpy(&out.id_high, id.FileId + sizeof(out.id_low), sizeof(out.id_high));
        if (out.id_low != 0 || out.id_high != 0) return out;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return fail(last_os_code_error());
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
}

bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

UpdateFileSystem& windows_file_system() {
    static Win32FileSystem fs{Win32FileCalls{}, running_under_wine()};
    return fs;
}
