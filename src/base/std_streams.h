// Standard output and error of a windowed program: usually absent (the
// installer starts it without them), in which case the text is dropped.
#pragma once

#include <string_view>

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);
