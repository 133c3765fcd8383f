// The texts that reach the user in message boxes, with the product's name
// that the build sets (base/product.h).
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/product.h"

// The caption of every message box of the program.
inline constexpr std::string_view MESSAGE_BOX_CAPTION = QV_PRODUCT_NAME;

// The failure report's first paragraph; also what the user is told first
// when not even the log could be created, or something unexpected ended the
// update.
inline constexpr std::string_view FAILURE_REPORT_FIRST_LINE = "Failed to install " QV_PRODUCT_NAME " update.";

// The report shown once when an update failed; ends with `log_file` as given.
std::string failure_report_text(std::string_view log_file);

// The report of an update that stopped before it touched anything because
// the application or a helper runs and no one could be asked to close it:
// `reason` says which; ends with `log_file` as given.
std::string in_use_report_text(std::string_view reason, std::string_view log_file);

// The prompt shown when a step has failed as often as its attempt limit allows.
std::string format_retry_prompt(std::string_view action, const Error& error);
