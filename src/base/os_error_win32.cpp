/*
 * Pairs a Windows error code with the system's text for it, converted to UTF-8. Functions given a
 * code use that value; the others read the thread's last error first and pass it down the same
 * path. The assertions stop the build if a portable constant differs from its system macro.
 */
#include "base/os_error.h"

#include <windows.h>

#include <optional>

#include "base/text.h"
#include "base/unique_handle.h"

static_assert(os_code::file_not_found == ERROR_FILE_NOT_FOUND);
static_assert(os_code::path_not_found == ERROR_PATH_NOT_FOUND);
static_assert(os_code::too_many_open_files == ERROR_TOO_MANY_OPEN_FILES);
static_assert(os_code::access_denied == ERROR_ACCESS_DENIED);
static_assert(os_code::sharing_violation == ERROR_SHARING_VIOLATION);
static_assert(os_code::lock_violation == ERROR_LOCK_VIOLATION);
static_assert(os_code::dir_not_empty == ERROR_DIR_NOT_EMPTY);
static_assert(os_code::already_exists == ERROR_ALREADY_EXISTS);
static_assert(os_code::not_a_directory == ERROR_DIRECTORY);

namespace {

// The system's message for `code` exactly as FormatMessageW gives it, or
// nothing when the system has no text for the code.
std::optional<std::u16string> format_message(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own allocation through this
    // argument, hence the cast. IGNORE_INSERTS leaves sequences such as %1 unexpanded, as no
    // arguments are supplied.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    UniqueLocal owner(buffer);  // freed however the copy below ends
    if (n == 0 || buffer == nullptr) return std::nullopt;
    return std::u16string(as_char16(buffer, n));
}

} // namespace

std::string raw_os_text(std::uint32_t code) {
    auto text = format_message(code);
    if (!text) return "unknown error";
    // An unpaired surrogate becomes U+FFFD instead of costing the whole message.
    return utf16_to_utf8_lossy(*text);
}

Error os_code_error(std::uint32_t code) { return Error::os(code, raw_os_text(code)); }

// The code is read before FormatMessageW runs, which may itself change the last error.
Error last_os_code_error() { return os_code_error(GetLastError()); }

Error message_with_last_os_text(std::string message) {
    return Error::other(std::move(message) + raw_os_text(GetLastError()));
}
