// System-modal error boxes without an owner window (Windows).
#pragma once

#include <string_view>

#include "base/log.h"
#include "base/message_box_answer.h"

// OK alone, or Retry and Cancel with `retry`; blocks until answered. Where no
// one can see a box (has_interactive_desktop() is false) it is not shown but
// answered at once: Cancel, or OK. With `log`, the question and the answer
// are recorded (answer_box, ui/box_policy.h).
MessageBoxAnswer show_message_box(std::string_view text, std::string_view caption, bool retry,
                                  const Log* log = nullptr);

// The failure report with MESSAGE_BOX_CAPTION; returns once dismissed.
void show_failure_report(std::string_view log_file, const Log* log = nullptr);

// Whether a person can see the program's boxes: false when the process's
// window station is not visible (a service's) or when it runs in session 0,
// the services' session, whose desktop no user sees.
bool has_interactive_desktop();
