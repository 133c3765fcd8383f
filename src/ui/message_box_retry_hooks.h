// The retry mechanism's pause and prompt as the running program has them.
#pragma once

#include "base/attendance.h"
#include "base/log.h"
#include "base/retry.h"

// A pause of the calling thread (scheduled_wait_ms) and a system-modal Retry/Cancel box, answered
// Cancel at once where no one can answer it (show_message_box). With the
// run's log, every prompt and its answer are recorded (Windows).
RetryHooks message_box_retry_hooks();
RetryHooks message_box_retry_hooks(const Log& log, Attendance attendance);
