// The records and the retried step of the update's first two steps, the
// waiting for the application and the ending of what stays: written here,
// listed in the update's step table (main/step_table.h), from which the
// build makes the scripts' copy. Reword a record here, never in a script.
#pragma once

#include "base/product.h"
#include "base/retry.h"
#include "base/step_record.h"

// The product's executable comes from the build's settings (base/product.h);
// internal linkage, so a test compiled for another product sees its own.
constexpr RetryStep KILL_PROCESSES_STEP{"attempting to kill any running " QV_PRODUCT_EXECUTABLE " processes", 11,
                                        "Checking for possible conflicting running processes..."};

// The waiting: its checks by name, each with the process's name and the
// check's number.
inline constexpr RecordFormat<2> WAITING_CHECK_RECORD{"waiting_check",
                                                      "Checking for running {} processes... (attempt {})"};
inline constexpr RecordFormat<1> STILL_RUNNING_RECORD{"still_running", "{} is running, wait a bit"};
inline constexpr RecordFormat<1> NOT_RUNNING_RECORD{"not_running", "{} is not running"};
inline constexpr RecordFormat<1> GAVE_UP_WAITING_RECORD{"gave_up_waiting", "Gave up waiting for {} to exit"};
// Before the error of an update that stopped at a running copy (the user's
// Cancel at the save prompt, or no one to ask).
inline constexpr RecordFormat<1> NOTHING_TOUCHED_RECORD{"nothing_touched",
                                                  "Nothing was touched: {} keeps running, and its user's work with it"};

// The ending, per attempt and per listed copy of the name.
// Internal linkage, as the step it is made from.
constexpr StepRecord KILL_CHECK_RECORD = attempt_step_record("kill_check", KILL_PROCESSES_STEP);
inline constexpr RecordFormat<2> KILL_IF_FOUND_RECORD{"kill_if_found", "Kill process if found: {}, {}"};
inline constexpr RecordFormat<2> FOUND_RECORD{"found", "Found {} running, pid {}, attempting to kill..."};
inline constexpr RecordFormat<2> KILLED_RECORD{"killed", "Successfully killed {}, pid {}"};
inline constexpr RecordFormat<1> KILL_ERROR_RECORD{"kill_error", "Kill error {}"};
