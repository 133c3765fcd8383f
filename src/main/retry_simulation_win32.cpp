#include "main/modes.h"
#include "main/std_streams.h"

// Not built yet: say so instead of pretending to retry.
int run_retry_simulation(const std::string&) {
    write_stderr("The retry simulation is not available in this build\n");
    return 1;
}
