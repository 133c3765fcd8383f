#include "base/write_all_win32.h"

#include <algorithm>

#include "base/os_error.h"

Result<void> write_all_bytes(HANDLE file, std::span<const std::uint8_t> bytes) {
    // At most 1 GiB a call: the count is a DWORD, and the system may refuse a
    // single huge write for lack of kernel memory where smaller ones succeed.
    constexpr std::size_t MAX_PIECE = std::size_t{1} << 30;
    while (!bytes.empty()) {
        DWORD want = static_cast<DWORD>(std::min(bytes.size(), MAX_PIECE));
        DWORD put = 0;
        if (!WriteFile(file, bytes.data(), want, &put, nullptr)) return fail(last_os_code_error());
        if (put == 0) return fail(os_code_error(ERROR_WRITE_FAULT));
        bytes = bytes.subspan(put);
    }
    return {};
}

Result<void> write_all_bytes(HANDLE file, std::string_view bytes) {
    return write_all_bytes(file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}
