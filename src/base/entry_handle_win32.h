// Entries of a folder opened as what they are, never through a link
// (Windows). With FILE_FLAG_OPEN_REPARSE_POINT the system opens a link it
// knows as the link itself; Wine follows a Unix link whatever the flags and
// lists one to a file as a plain file. What tells them apart is the name the
// system keeps for the opened handle: a followed link's handle carries its
// target's name, not the entry's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

// The name the system keeps for an open file or folder, with its device
// (`\Device\HarddiskVolume3\…` on Windows, `\??\C:\…` under Wine). Works past
// MAX_PATH, where Wine's GetFinalPathNameByHandleW does not.
Result<std::u16string> handle_name(HANDLE handle);

// The same in a buffer of the caller's, for one that asks for many names:
// room for the longest name, kept from call to call.
class HandleNameBuffer {
public:
    Result<std::u16string> name_of(HANDLE handle);

private:
    // The header and the longest name a UNICODE_STRING holds, aligned.
    std::vector<std::uint64_t> buffer_ = std::vector<std::uint64_t>(65600 / sizeof(std::uint64_t));
};

// What an entry may be for delete_entry_as_itself to delete it.
enum class DeletableEntry {
    // A file of one name, no reparse point: the updater's own old logs. A
    // hard link or any link is left alone, its target untouched.
    PlainFile,
    // Also a link to a file that the system knows as a link (removed as the
    // link, its target untouched) and one name of a hard-linked file (the
    // other names keep the content): a leftover temporary file, whatever it
    // became.
    FileOrFileLink,
};

enum class EntryDeletion {
    Deleted,
    // Something else is at the name (a folder, a link that the system would
    // follow, or for PlainFile any link): nothing was changed.
    Kept,
};

// Deletes `folder`\`name` through a handle opened without following a
// reparse point, once that handle is checked to be the entry itself and of
// the kind `allowed`. The system's error when it cannot be opened or deleted
// (ERROR_SHARING_VIOLATION while another program writes it without sharing
// deletion, ERROR_FILE_NOT_FOUND when nothing is there).
Result<EntryDeletion> delete_entry_as_itself(const std::u16string& folder, const std::u16string& name,
                                             DeletableEntry allowed,
                                             decltype(&::CreateFileW) create_file = &::CreateFileW);
