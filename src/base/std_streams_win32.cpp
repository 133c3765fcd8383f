#include "base/std_streams.h"

#include <windows.h>

#include "base/write_all_win32.h"

namespace {

void write_to(DWORD which, std::string_view text) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    // Nobody to tell: a stream that fails loses the text, as an absent one does.
    (void)write_all_bytes(h, text);
}

} // namespace

void write_stdout(std::string_view text) { write_to(STD_OUTPUT_HANDLE, text); }
void write_stderr(std::string_view text) { write_to(STD_ERROR_HANDLE, text); }
