#include "update/update_lock_name.h"

#include "base/product.h"
#include "update/app_folder_rule.h"

namespace {

std::u16string hex_digits(std::uint64_t value, int digits) {
    std::u16string out;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += u"0123456789abcdef"[(value >> shift) & 0xF];
    return out;
}

} // namespace

std::u16string update_lock_name(std::u16string_view folder) {
    // FNV-1a over the UTF-16 units: distinct folders get distinct names with
    // overwhelming odds, and a clash would only refuse an update of one
    // folder while another folder's update runs.
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (char16_t unit : comparable_path(folder)) {
        for (int shift : {0, 8}) {
            hash ^= (unit >> shift) & 0xFF;
            hash *= 0x100000001B3u;
        }
    }
    return u"" QV_UPDATER_BASE_NAME "-" + hex_digits(hash, 16);
}

std::u16string update_lock_name(const FolderIdentity& folder) {
    std::u16string out = u"" QV_UPDATER_BASE_NAME "-" + hex_digits(folder.volume_serial, 16) + u"-";
    for (std::uint8_t byte : folder.file_id) out += hex_digits(byte, 2);
    return out;
}
