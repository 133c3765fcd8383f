// The texts that reach the user in message boxes.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

inline constexpr std::string_view MESSAGE_BOX_CAPTION = "Quorvane";

// The report shown once when an update failed; ends with `log_file` as given.
std::string failure_report_text(std::string_view log_file);

// The prompt shown when a step has failed as often as its attempt limit allows.
std::string format_retry_prompt(std::string_view action, const Error& error);
