// Conversions between the program's text (UTF-8 in std::string) and the
// system's UTF-16, and the escaped quoting used in log records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

// Strict: nullopt when `units` holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view units);
// For showing text (a path or name as the log and the prompts show it):
// every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);
// Strict: nullopt when `bytes` is not valid UTF-8.
std::optional<std::u16string> utf8_to_utf16(std::string_view bytes);
// For handing text to the system to show: every byte that does not start a
// valid UTF-8 sequence becomes U+FFFD.
std::u16string utf8_to_utf16_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Whether every surrogate of `units` stands in a high-low pair.
bool is_valid_utf16(std::u16string_view units);
// The same for `count` code units stored as UTF-16LE bytes, as files hold them.
bool is_valid_utf16_le(const std::uint8_t* bytes, std::size_t count);

// The error of system text that is not valid UTF-16 where the program needs
// it as text: "Could not convert from utf16".
Error not_unicode_error();

// The units before the first zero unit, at most `count`, as text; an unpaired
// surrogate fails with not_unicode_error().
Result<std::string> wide_to_string(const char16_t* buffer, std::size_t count);

// Lower-case hexadecimal without leading zeros ("0" for 0).
std::string hex_lower(std::uint32_t value);

// `text` in double quotes; backslash, double and single quote get a backslash,
// tab, line feed and carriage return read \t \n \r, and every other character
// that does not print (controls, format characters such as U+200B, U+FEFF and
// the bidirectional controls, U+2028, U+2029, noncharacters) reads \u{hex}.
// Letters of every script stay as they are. Invalid UTF-8 bytes are shown as
// U+FFFD.
std::string quote_escaped(std::string_view text);

#ifdef _WIN32
// The system's wide strings are UTF-16 code units of the same width.
inline const wchar_t* as_wchar(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline std::u16string_view as_char16(const wchar_t* s, std::size_t n) {
    return {reinterpret_cast<const char16_t*>(s), n};
}
// For the tools that keep the system's wchar_t text as it is.
inline std::string utf16_to_utf8_lossy(std::wstring_view s) {
    return utf16_to_utf8_lossy(as_char16(s.data(), s.size()));
}
#endif
