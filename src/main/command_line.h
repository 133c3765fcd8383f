// Splitting the process's command line the way CommandLineToArgvW does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// `module_path` is entry 0 of an empty command line: the running program's path.
std::vector<std::u16string> split_command_line(std::u16string_view line, std::u16string_view module_path);
