// Writing a whole buffer to a file or a standard stream (Windows): the one
// loop around WriteFile that the program's writers share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"

// Writes every byte of `bytes` at the handle's position, in as many calls as
// the system needs, or fails with the system's error of the call that failed;
// the bytes written before a failure stay written. A call that succeeds
// without taking a byte (a file never does that) fails as ERROR_WRITE_FAULT,
// so that a stuck handle cannot keep the loop going.
Result<void> write_all_bytes(HANDLE file, std::span<const std::uint8_t> bytes);
Result<void> write_all_bytes(HANDLE file, std::string_view bytes);
