// The retry simulation mode (--retry-simulation): what a user sees when a
// step keeps failing, without touching any file. Returns 0.
#pragma once

#include <string>

int run_retry_simulation(const std::string& bare_log_name);
