/*
 * Turns a UTF-16 buffer into the UTF-8 name that list_processes stores.
 */
#include "process/processes.h"

#include "main/text.h"

Result<std::string> wide_to_string(const char16_t* buffer, std::size_t count) {
    // The bound on `count` keeps the scan inside a buffer without a zero.
    std::size_t length = 0;
    while (length < count && buffer[length] != 0) ++length;
    auto text = utf16_to_utf8(std::u16string_view(buffer, length));
    if (!text) return fail(Error::other("Could not convert from utf16"));
    return std::move(*text);
}
