#include "base/os_error.h"

#include <windows.h>

#include <vector>

#include "base/text.h"

std::string system_message(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0 || buffer == nullptr) return "unknown error";
    std::string text = utf16_to_utf8_lossy(u16(buffer, n));
    LocalFree(buffer);
    return text;
}

Error os_error(std::uint32_t code) { return Error::os(code, system_message(code)); }

Error last_os_error() { return os_error(GetLastError()); }

Result<std::string> last_os_error_text() {
    DWORD code = GetLastError();
    // Large enough for any message the system has; zeroed so a short count
    // still finds its end.
    std::vector<wchar_t> buffer(32000, 0);
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    if (n == 0) return std::string("unknown error");
    return wide_to_string(reinterpret_cast<const char16_t*>(buffer.data()), n);
}

Error error_with_os_text(std::string message) {
    auto text = last_os_error_text();
    if (!text) return text.error();
    return Error::other(std::move(message) + *text);
}
