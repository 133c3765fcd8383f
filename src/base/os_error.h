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

// An Os error: `code` with the system's text for it (Error::os trims it), shown
// as "<text> (os error N)".
Error os_code_error(std::uint32_t code);
// The same for the calling thread's last error: call it right after the failed
// call, before anything resets that error.
Error last_os_code_error();

// The system's text for `code` exactly as the system wrote it (a final line
// break stays), or "unknown error" when it has none.
std::string raw_os_text(std::uint32_t code);

// A message of the program's own: `message` followed by raw_os_text of the
// calling thread's last error, without the code (read as last_os_code_error).
Error message_with_last_os_text(std::string message);
