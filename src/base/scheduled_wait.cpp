// Alone in its file, so that a program may link its own definition instead.
#include "base/scheduled_wait.h"

std::uint32_t scheduled_wait_ms(std::uint32_t schedule_ms) { return schedule_ms; }
