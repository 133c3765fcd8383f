#include "base/error.h"

#include <gtest/gtest.h>

namespace {

TEST(Error, TextFormsCarryTheirKindsPrefix) {
    struct Case {
        Error error;
        const char* text;
        const char* description;
        const char* debug;
    } cases[] = {
        {Error::os(5, "Access denied.\r\n"), "Access denied. (os error 5)", "Access denied.",
         "Os { code: 5, message: \"Access denied.\" }"},
        {Error::other("Update folder is not a directory"), "Update folder is not a directory",
         "Update folder is not a directory", "Other(\"Update folder is not a directory\")"},
        {Error::header_parse("CRC32 check failed"), "Header parse error: CRC32 check failed",
         "HeaderParseError", "HeaderParseError(\"CRC32 check failed\")"},
        {Error::header_write("Failed to write header to writer"),
         "Header write error: Failed to write header to writer", "HeaderWriteError",
         "HeaderWriteError(\"Failed to write header to writer\")"},
        {Error::file_rec_parse("Failed to parse file rec typ"), "FileRec parse error: Failed to parse file rec typ",
         "FileRecParseError", "FileRecParseError(\"Failed to parse file rec typ\")"},
        {Error::file_rec_write("x"), "FileRec write error: x", "FileRecWriteError", "FileRecWriteError(\"x\")"},
        {Error::string_decode("Invalid file rec string header"),
         "String decode error: Invalid file rec string header", "StringDecodeError",
         "StringDecodeError(\"Invalid file rec string header\")"},
        {Error::rebase(), "Rebase error", "RebaseError", "RebaseError"},
        {Error::argument("Silent needs to be true or false. Instead got: \"True\""),
         "Bad arguments: Silent needs to be true or false. Instead got: \"True\"", "ArgumentError",
         "ArgumentError(\"Silent needs to be true or false. Instead got: \\\"True\\\"\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.text(), c.text);
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

TEST(Error, OsTextTrimsOnlyTrailingWhiteSpace) {
    EXPECT_EQ(Error::os(2, "  File not found. \t\r\n").text(), "  File not found. (os error 2)");
    EXPECT_EQ(Error::os(2, "").text(), " (os error 2)");
}

} // namespace
