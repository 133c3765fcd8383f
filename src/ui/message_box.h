// System-modal error boxes without an owner window (Windows).
#pragma once

#include <string_view>

#include "base/message_box_answer.h"

// OK alone, or Retry and Cancel with `retry`; blocks until answered.
MessageBoxAnswer show_message_box(std::string_view text, std::string_view caption, bool retry);

// The failure report with MESSAGE_BOX_CAPTION; returns once dismissed.
void show_failure_report(std::string_view log_file);
