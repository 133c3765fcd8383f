// Turning the system's error codes into error values (Windows).
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

// The system error codes that code above the system calls tells apart, by
// name: portable code (and its native tests) cannot include windows.h, whose
// ERROR_* macros these equal (checked where the system's header is seen).
namespace os_code {
inline constexpr std::uint32_t file_not_found = 2;
inline constexpr std::uint32_t path_not_found = 3;
inline constexpr std::uint32_t too_many_open_files = 4;
inline constexpr std::uint32_t access_denied = 5;
inline constexpr std::uint32_t sharing_violation = 32;
inline constexpr std::uint32_t lock_violation = 33;
inline constexpr std::uint32_t dir_not_empty = 145;
inline constexpr std::uint32_t already_exists = 183;
inline constexpr std::uint32_t not_a_directory = 267;
} // namespace os_code

// The system's message text for `code`, or "unknown error" when it has none.
std::string system_message(std::uint32_t code);
Error os_error(std::uint32_t code);
Error last_os_error();

// The system's message for the calling thread's last error, exactly as the
// system wrote it (a final line break stays), or "unknown error".
Result<std::string> last_os_error_text();

// `message` followed by last_os_error_text(), or that lookup's own error when
// it fails; read right after the failed call, before anything resets it.
Error error_with_os_text(std::string message);
