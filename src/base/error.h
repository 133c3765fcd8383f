// The one error value of the program: what every fallible operation returns
// instead of throwing. Its text form is what the log and the message boxes show.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

enum class ErrorKind {
    Os,            // a failed system call: the system's text plus " (os error N)"
    Other,         // a fixed message of the program itself
    HeaderParse,
    HeaderWrite,
    FileRecParse,
    FileRecWrite,
    StringDecode,
    Rebase,
    Argument,
    // The application or a helper runs and no one could be asked to close
    // it: the update stopped before it touched anything (exit code 2).
    InUse,
};

class Error {
public:
    // `system_text` is the system's message for `code`; trailing white space is cut.
    static Error os(std::uint32_t code, std::string system_text);
    static Error other(std::string message);
    static Error header_parse(std::string message);
    static Error header_write(std::string message);
    static Error file_rec_parse(std::string message);
    static Error file_rec_write(std::string message);
    static Error string_decode(std::string message);
    static Error rebase();
    static Error argument(std::string message);
    static Error in_use(std::string message);

    ErrorKind kind() const { return kind_; }
    // The fixed message (or the trimmed system text for Os errors).
    const std::string& message() const { return message_; }
    // The system error code of an Os error, 0 otherwise.
    std::uint32_t os_code() const { return code_; }

    // What the log and the message boxes show.
    std::string text() const;
    // A short description: the kind's name for the model's and the argument
    // errors, the message for the others.
    std::string description() const;
    // For diagnostics: kind name and quoted, escaped message.
    std::string debug() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    Error(ErrorKind kind, std::string message, std::uint32_t code = 0)
        : kind_(kind), message_(std::move(message)), code_(code) {}

    ErrorKind kind_;
    std::string message_;
    std::uint32_t code_;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

// Propagation, so that the first error travels up unchanged without a line
// of its own at every call:
//   RETURN_IF_ERROR(file.seek(0));            // any Result; its value unused
//   ASSIGN_OR_RETURN(auto size, file.size()); // the value, or return the error
// Both may stand only in a function that returns a Result. ASSIGN_OR_RETURN
// is a declaration and two statements: not the body of an unbraced if, and
// once per line. Declared as a reference, its target refers to the value
// inside a result that lives to the end of the enclosing scope.
#define RETURN_IF_ERROR(...)                                                        \
    do {                                                                            \
        if (auto qv_result_ = (__VA_ARGS__); !qv_result_)                           \
            return fail(std::move(qv_result_).error());                             \
    } while (false)

#define ASSIGN_OR_RETURN(target, ...) \
    QV_ASSIGN_OR_RETURN_(QV_RESULT_NAME_(__LINE__), target, __VA_ARGS__)
#define QV_RESULT_NAME_(line) QV_RESULT_NAME_JOIN_(qv_result_, line)
#define QV_RESULT_NAME_JOIN_(a, b) a##b
#define QV_ASSIGN_OR_RETURN_(result, target, ...)                                  \
    auto result = (__VA_ARGS__);                                                    \
    if (!result) return fail(std::move(result).error());                            \
    target = std::move(*result)
