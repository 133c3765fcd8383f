// The system clock: the time now, for the log's name and its records.
#pragma once

#include <cstdint>

#include "base/log.h"

// Whole seconds since 1970-01-01 00:00:00 UTC (negative before it).
std::int64_t unix_seconds_now();
LocalTime local_time_now();
