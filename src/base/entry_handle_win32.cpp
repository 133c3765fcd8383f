/*
 * Deletes a folder's entry by marking its open handle for deletion, after two checks on that
 * handle: its attributes must fit the allowed kind, and its system name must be the parent
 * folder's system name joined with the entry's name. Checks and deletion share one handle, so they
 * concern the same file even if the name passes to another meanwhile.
 */
#include "base/entry_handle_win32.h"

#include <winternl.h>

#include "base/long_path.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "base/win_path.h"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Ignores case. A failed comparison returns 0, not CSTR_EQUAL, so it counts as different and the
// entry is kept.
bool same_name(const std::u16string& a, const std::u16string& b) {
    return CompareStringOrdinal(as_wchar(a), static_cast<int>(a.size()), as_wchar(b), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool is_allowed(const BY_HANDLE_FILE_INFORMATION& info, DeletableEntry allowed) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (allowed == DeletableEntry::FileOrFileLink) return true;
    return !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && info.nNumberOfLinks == 1;
}

} // namespace

Result<std::u16string> HandleNameBuffer::name_of(HANDLE handle) {
    // UNICODE_STRING keeps its length in 16 bits, so header and longest name fit the 65600 bytes
    // and no second, larger query is needed.
    static_assert(sizeof(OBJECT_NAME_INFORMATION) + 65535 <= 65600);
    ULONG needed = 0;
    NTSTATUS status = NtQueryObject(handle, ObjectNameInformation, buffer_.data(),
                                    static_cast<ULONG>(buffer_.size() * sizeof(buffer_[0])), &needed);
    if (status != 0) return fail(os_code_error(RtlNtStatusToDosError(status)));
    const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer_.data());
    // Length counts bytes, not characters, and the text need not end in a null.
    return std::u16string(as_char16(info->Name.Buffer, info->Name.Length / sizeof(wchar_t)));
}

Result<std::u16string> handle_name(HANDLE handle) { return HandleNameBuffer().name_of(handle); }

Result<EntryDeletion> delete_entry_as_itself(const std::u16string& folder, const std::u16string& name,
                                             DeletableEntry allowed, decltype(&::CreateFileW) create_file) {
    const std::u16string sys_folder = extended_length_path(folder);
    // Backup semantics let a folder open too, so that it is answered with Kept instead of an open
    // error.
    UniqueFile entry(create_file(as_wchar(join_path(sys_folder, name)), DELETE | FILE_READ_ATTRIBUTES, SHARE_ALL,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr));
    if (!entry) return fail(last_os_code_error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry.get(), &info)) return fail(last_os_code_error());
    if (!is_allowed(info, allowed)) return EntryDeletion::Kept;
    // The folder is named the same way, so that the two names agree however
    // the folder was reached (a short name, a link above it, `Z:` under Wine).
    UniqueFile parent(create_file(as_wchar(sys_folder), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent) return fail(last_os_code_error());
    ASSIGN_OR_RETURN(const std::u16string parent_name, handle_name(parent.get()));
    ASSIGN_OR_RETURN(const std::u16string entry_name, handle_name(entry.get()));
    if (!same_name(entry_name, join_path(parent_name, name))) return EntryDeletion::Kept;
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof disposition))
        return fail(last_os_code_error());
    // The mark takes effect through closing, so the handle is closed here, where a failure can
    // still be returned.
    if (!entry.close()) return fail(last_os_code_error());
    return EntryDeletion::Deleted;
}
