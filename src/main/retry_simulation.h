// The retry simulation mode (--retry-simulation): what a user sees when a
// step keeps failing, without touching any file. Returns 0.
#pragma once

#include <string>

#include "base/retry.h"

int run_retry_simulation(const std::string& bare_log_name);
// The retry simulation's step, which is none of the update's.
inline constexpr RetryStep SIMULATED_FAILURE_STEP{"simulating a failed retry operation", 5, ""};
