// The system's error texts, against FormatMessageW asked directly (Wine's
// texts differ from Windows', so none is written out here).
#include "base/os_error.h"

#include <gtest/gtest.h>

#include "win_test_support.h"

namespace {

std::string formatted(DWORD code) {
    wchar_t buffer[2000] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                             2000, nullptr);
    return utf16_to_utf8_lossy(std::u16string(reinterpret_cast<const char16_t*>(buffer), n));
}

constexpr DWORD NO_TEXT = 0x2000ABCD;  // a customer code the system has no text for

// The raw text is the system's as written, its final line break kept; the
// error with the code trims it and adds the code.
TEST(OsError, RawTextIsTheSystemsAndTheErrorWithTheCodeTrimsIt) {
    for (DWORD code : {DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_ACCESS_DENIED}}) {
        const std::string text = formatted(code);
        ASSERT_TRUE(text.ends_with("\r\n")) << text;
        EXPECT_EQ(raw_os_text(code), text);
        EXPECT_EQ(os_code_error(code).text(),
                  text.substr(0, text.size() - 2) + " (os error " + std::to_string(code) + ")");
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(last_os_code_error(), os_code_error(ERROR_FILE_NOT_FOUND));

    EXPECT_EQ(raw_os_text(NO_TEXT), "unknown error");
    EXPECT_EQ(os_code_error(NO_TEXT).text(), "unknown error (os error " + std::to_string(NO_TEXT) + ")");
}

// The messages that embed the system's text take it raw, from the last error.
TEST(OsError, MessageWithTheLastOsTextKeepsItsLineBreak) {
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(message_with_last_os_text("Failed to open process: "),
              Error::other("Failed to open process: " + formatted(ERROR_ACCESS_DENIED)));
    SetLastError(NO_TEXT);
    EXPECT_EQ(message_with_last_os_text("Failed to open process: "),
              Error::other("Failed to open process: unknown error"));
}

} // namespace
