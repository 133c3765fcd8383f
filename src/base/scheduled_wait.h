// How long the program waits between two attempts (a retry's pause, a look
// for running copies), from the length its schedule gives. The shipped
// program waits the schedule. The end-to-end tests' build of the program,
// whose subject is what it does around the waits and not their length (the
// schedules are proven where they are made: retry_test, the waiting phase's
// tests), links a definition of its own that waits less.
#pragma once

#include <cstdint>

std::uint32_t scheduled_wait_ms(std::uint32_t schedule_ms);
