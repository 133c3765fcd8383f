// The name of the lock that one update of a folder holds (update_lock.h), a
// valid name for a kernel object in any namespace, the same by every
// spelling of the folder and another for every other folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// What every name of one folder shares: its volume's serial number and its
// 128-bit file ID (a 64-bit file index fills the low half).
struct FolderIdentity {
    std::uint64_t volume_serial = 0;
    std::array<std::uint8_t, 16> file_id{};
};

// The updater's base name (QV_UPDATER_BASE_NAME, "quorvane-updater"), the
// volume serial in 16 and the file ID in 32 hexadecimal digits, joined by "-".
std::u16string update_lock_name(const FolderIdentity& folder);
// For a folder whose identity the system cannot give: the base name, "-" and
// a hash of the folder's comparable path in 16 hexadecimal digits.
std::u16string update_lock_name(std::u16string_view folder);
