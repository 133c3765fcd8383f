#include "main/modes.h"
#include "main/std_streams.h"

// Not built yet: refuse rather than report an update that did not happen.
int run_update(const std::vector<std::u16string>&) {
    write_stderr("The update mode is not available in this build\n");
    return 1;
}
