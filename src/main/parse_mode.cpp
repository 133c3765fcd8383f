#include "main/modes.h"
#include "main/std_streams.h"

// Not built yet: say so instead of pretending to parse.
int run_parse_mode(const std::u16string&) {
    write_stderr("The parse mode is not available in this build\n");
    return 1;
}
