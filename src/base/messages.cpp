/*
 * Joins fixed wording and the caller's pieces into message box texts, with blank lines between
 * paragraphs.
 */
#include "base/messages.h"

std::string failure_report_text(std::string_view log_file) {
    std::string text(FAILURE_REPORT_FIRST_LINE);
    text +=
        "\n\n"
        "Updates may fail due to anti-virus software and/or runaway processes. Please try restarting "
        "your machine before attempting to update again.\n\n"
        QV_REPORT_REQUEST "\n\n";
    text += log_file;
    return text;
}

std::string in_use_report_text(std::string_view reason, std::string_view log_file) {
    std::string text(FAILURE_REPORT_FIRST_LINE);
    text += "\n\n";
    // The literal that follows supplies the full stop, so `reason` has to come without one.
    text += reason;
    text +=
        ".\n\nThe update stopped before anything was touched. Run it again once the application is closed.\n\n"
        "The log file:\n\n";
    text += log_file;
    return text;
}

std::string format_retry_prompt(std::string_view action, const Error& error) {
    std::string text = "There was an error while ";
    // Completes the sentence begun above; retry_operation passes the step's action with its
    // subject already appended.
    text += action;
    text += ":\n\n";
    text += error.text();
    text += "\n\nPlease verify there are no " QV_PRODUCT_NAME " processes still executing.";
    return text;
}
