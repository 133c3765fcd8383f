// The end-to-end tests' build of the updater waits a tenth of each scheduled
// wait: the same attempts, records and prompts in a tenth of the time (the
// 16 opens of a held file in 6 s instead of 62). Linked instead of the
// program's own definition, which is alone in its file for that.
#include "base/scheduled_wait.h"

std::uint32_t scheduled_wait_ms(std::uint32_t schedule_ms) { return schedule_ms / 10; }
