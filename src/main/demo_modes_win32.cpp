#include "main/modes.h"
#include "main/std_streams.h"

// Not built yet: say so instead of pretending to show anything.
int run_error_demo(const std::string&) {
    write_stderr("The error demonstration is not available in this build\n");
    return 1;
}

int run_window_demo() {
    write_stderr("The window demonstration is not available in this build\n");
    return 1;
}
