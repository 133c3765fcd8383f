// Turning the system's error codes into error values (Windows).
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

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
