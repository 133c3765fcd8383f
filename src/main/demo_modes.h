// The modes that only show the user interface: the failure report (--error)
// and the progress window for five seconds (--gui). Both return 0.
#pragma once

#include <string>

int run_error_demo(const std::string& bare_log_name);
int run_window_demo();
