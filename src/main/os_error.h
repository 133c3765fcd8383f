// Turning the system's error codes into error values (Windows).
#pragma once

#include <cstdint>

#include "main/error.h"

// The system's message text for `code`, or "unknown error" when it has none.
std::string system_message(std::uint32_t code);
Error os_error(std::uint32_t code);
Error last_os_error();
