// System-modal error boxes without an owner window (Windows).
#pragma once

#include <string_view>

#include "base/attendance.h"
#include "base/log.h"
#include "base/message_box_answer.h"

// Whether a person can see the program's boxes: false when the process's
// window station is not visible (a service's) or when it runs in session 0,
// the services' session, whose desktop no user sees (is_interactive_desktop,
// ui/box_policy.h, on what the system says).
bool has_interactive_desktop();

// This run's attendance: the desktop as has_interactive_desktop finds it,
// and `unattended` (--unattended) where there is one.
Attendance run_attendance(bool unattended);

// OK alone, or Retry and Cancel with `retry`; blocks until answered. Where no
// one can answer a box (`attendance`, by default the desktop's) it is not
// shown but answered at once: Cancel, or OK. With `log`, the question and
// the answer are recorded (answer_box, ui/box_policy.h).
MessageBoxAnswer show_message_box(std::string_view text, std::string_view caption, bool retry,
                                  const Log* log = nullptr, Attendance attendance = run_attendance(false));

// The failure report with MESSAGE_BOX_CAPTION; returns once dismissed.
void show_failure_report(std::string_view log_file, const Log* log = nullptr,
                         Attendance attendance = run_attendance(false));
// The report of an update that stopped at a running copy no one could be
// asked to close (in_use_report_text), shown as the failure report is.
void show_in_use_report(std::string_view log_file, std::string_view reason, const Log* log, Attendance attendance);
