/*
 * Turns a Windows error code into an Error that carries the code and the system's text.
 */
#include "main/os_error.h"

#include <windows.h>

#include "main/text.h"

std::string system_message(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in `buffer`, hence the cast; LocalFree
    // must release it, after the conversion.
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
