// The retry mechanism's pause and prompt as the running program has them.
#pragma once

#include "base/retry.h"

// Sleep on the calling thread and a system-modal Retry/Cancel box (Windows).
RetryHooks system_retry_hooks();
