/*
 * Builds the program's error values, one factory for each kind, and renders them in three forms.
 * The full text adds a prefix or the system code, the description keeps either the message or the
 * kind's name, and the debug form shows both.
 */
#include "base/error.h"

#include "base/text.h"

namespace {

// Serves description() and debug(); text() has its own wording. The last return is reached only by
// a value that is no enumerator.
const char* kind_name(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Os: return "Os";
    case ErrorKind::Other: return "Other";
    case ErrorKind::HeaderParse: return "HeaderParseError";
    case ErrorKind::HeaderWrite: return "HeaderWriteError";
    case ErrorKind::FileRecParse: return "FileRecParseError";
    case ErrorKind::FileRecWrite: return "FileRecWriteError";
    case ErrorKind::StringDecode: return "StringDecodeError";
    case ErrorKind::Rebase: return "RebaseError";
    case ErrorKind::Argument: return "ArgumentError";
    case ErrorKind::InUse: return "InUse";
    }
    return "Unknown";
}

// Windows ends its system messages with a line break, which would push the code onto a new line.
// Trimmed, "Access is denied.\r\n" with code 5 reads "Access is denied. (os error 5)" in text().
std::string trim_end(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

} // namespace

Error Error::os(std::uint32_t code, std::string system_text) {
    return Error(ErrorKind::Os, trim_end(std::move(system_text)), code);
}
Error Error::other(std::string message) { return Error(ErrorKind::Other, std::move(message)); }
Error Error::header_parse(std::string m) { return Error(ErrorKind::HeaderParse, std::move(m)); }
Error Error::header_write(std::string m) { return Error(ErrorKind::HeaderWrite, std::move(m)); }
Error Error::file_rec_parse(std::string m) { return Error(ErrorKind::FileRecParse, std::move(m)); }
Error Error::file_rec_write(std::string m) { return Error(ErrorKind::FileRecWrite, std::move(m)); }
Error Error::string_decode(std::string m) { return Error(ErrorKind::StringDecode, std::move(m)); }
// Carries no message, so text() and debug() print fixed words for this kind.
Error Error::rebase() { return Error(ErrorKind::Rebase, {}); }
Error Error::argument(std::string m) { return Error(ErrorKind::Argument, std::move(m)); }
Error Error::in_use(std::string m) { return Error(ErrorKind::InUse, std::move(m)); }

std::string Error::text() const {
    switch (kind_) {
    case ErrorKind::Os: return message_ + " (os error " + std::to_string(code_) + ")";
    case ErrorKind::Other:
    case ErrorKind::InUse: return message_;
    case ErrorKind::HeaderParse: return "Header parse error: " + message_;
    case ErrorKind::HeaderWrite: return "Header write error: " + message_;
    case ErrorKind::FileRecParse: return "FileRec parse error: " + message_;
    case ErrorKind::FileRecWrite: return "FileRec write error: " + message_;
    case ErrorKind::StringDecode: return "String decode error: " + message_;
    case ErrorKind::Rebase: return "Rebase error";
    case ErrorKind::Argument: return "Bad arguments: " + message_;
    }
    return message_;
}

// Kinds that fall to the default lose their detail here: argument("x") gives just "ArgumentError",
// while text() gives "Bad arguments: x".
std::string Error::description() const {
    switch (kind_) {
    case ErrorKind::Os:
    case ErrorKind::Other:
    case ErrorKind::InUse: return message_;
    default: return kind_name(kind_);
    }
}

// An argument error with message x becomes ArgumentError("x"); an Os error also shows its code.
std::string Error::debug() const {
    switch (kind_) {
    case ErrorKind::Os:
        return "Os { code: " + std::to_string(code_) + ", message: " + quote_escaped(message_) + " }";
    case ErrorKind::Rebase: return kind_name(kind_);
    default: return std::string(kind_name(kind_)) + "(" + quote_escaped(message_) + ")";
    }
}
