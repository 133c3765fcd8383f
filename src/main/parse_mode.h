// The parse mode (--parse FILE): a summary of an uninstall log on standard
// output, or its error on standard error.
#pragma once

#include <string>

// Returns the process's exit code: 0, or 1 when the log cannot be read.
int run_parse_mode(const std::u16string& log_path);
