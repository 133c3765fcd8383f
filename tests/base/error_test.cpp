/*
 * Pins the three text forms of an Error, then the macros that pass a failed Result on to the
 * caller. The propagation test runs two small functions over a Steps counter, whose call count
 * shows how far each got before it returned. The last test sends a move-only value through the
 * same path.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(Error, TextFormsCarryTheirKindsPrefix) {
    struct Case {
        Error error;
        const char* text;
        const char* description;
        // The form with quoted strings: a quote inside the message comes out escaped, as the
        // argument case shows, and the rebase kind, which carries no message, has no parentheses.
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
    // With no system message the separating space stays, so the text begins with a blank.
    EXPECT_EQ(Error::os(2, "").text(), " (os error 2)");
}

// Stands for a step that may fail: counts its calls, so a test sees whether
// the code after a failed step ran.
struct Steps {
    int calls = 0;
    Result<int> value(bool ok, int v) {
        // Counted before the outcome is decided, so a failed step counts too and its message
        // carries its own number: a failure on the second call reads "step 2 failed".
        ++calls;
        if (!ok) return fail(Error::other("step " + std::to_string(calls) + " failed"));
        return v;
    }
    Result<void> check(bool ok) {
        ++calls;
        if (!ok) return fail(Error::os(32, "In use."));
        return {};
    }
};

Result<int> sum_of_two(Steps& steps, bool first_ok, bool second_ok) {
    ASSIGN_OR_RETURN(int a, steps.value(first_ok, 2));
    ASSIGN_OR_RETURN(int b, steps.value(second_ok, 3));
    return a + b;
}

Result<std::string> checked_twice(Steps& steps, bool first_ok, bool second_ok) {
    // The error leaves a Result<void> and is returned in a Result<std::string>, so it has to pass
    // between Results of different value types.
    RETURN_IF_ERROR(steps.check(first_ok));
    RETURN_IF_ERROR(steps.value(second_ok, 1));  // a value nobody needs
    return std::string("both passed");
}

TEST(Error, PropagationReturnsTheFirstErrorUnchangedAndRunsNothingAfterIt) {
    struct Case {
        bool first_ok, second_ok;
        // One count serves both functions, as each takes two steps: a failed first step leaves it
        // at 1, a failed second at 2.
        int calls;
        Result<int> sum;
        Result<std::string> checked;
    } cases[] = {
        {true, true, 2, 5, std::string("both passed")},
        {false, true, 1, fail(Error::other("step 1 failed")), fail(Error::os(32, "In use."))},
        {true, false, 2, fail(Error::other("step 2 failed")), fail(Error::other("step 2 failed"))},
    };
    for (const auto& c : cases) {
        // Each function gets a counter of its own; a shared one would add up the calls and shift
        // the step numbers in the expected errors.
        Steps summed;
        EXPECT_EQ(sum_of_two(summed, c.first_ok, c.second_ok), c.sum);
        EXPECT_EQ(summed.calls, c.calls);
        Steps checked;
        EXPECT_EQ(checked_twice(checked, c.first_ok, c.second_ok), c.checked);
        EXPECT_EQ(checked.calls, c.calls);
    }
}

// The value is moved out, not copied: a move-only value passes.
Result<std::unique_ptr<int>> boxed(bool ok) {
    if (!ok) return fail(Error::other("no box"));
    return std::make_unique<int>(7);
}
Result<int> unboxed(bool ok) {
    // The unique_ptr cannot be copied, so a macro that copied the value out of the Result would
    // already fail to compile here.
    ASSIGN_OR_RETURN(auto box, boxed(ok));
    return *box;
}

TEST(Error, AssignOrReturnMovesTheValue) {
    EXPECT_EQ(unboxed(true), 7);
    EXPECT_EQ(unboxed(false), fail(Error::other("no box")));
}

} // namespace
