// The program's entry: split the command line, pick the mode, run it.
#include <windows.h>

#include <vector>

#include "main/command_line.h"
#include "base/log.h"
#include "main/modes.h"
#include "base/std_streams.h"
#include "base/system_time.h"
#include "base/text.h"
#include "base/version.h"

namespace {

std::u16string module_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) return std::u16string(u16(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

void write_version_line() {
    write_stderr("Quorvane Update v");
    write_stderr(VERSION_TEXT);
    write_stderr("\n");
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const wchar_t* line = GetCommandLineW();
    std::vector<std::u16string> args =
        split_command_line(u16(line, wcslen(line)), module_path());
    std::string bare_log_name = log_file_name(unix_seconds_now());

    switch (choose_mode(args)) {
    case Mode::Parse: return run_parse_mode(args[2]);
    case Mode::ErrorDemo: return run_error_demo(bare_log_name);
    case Mode::WindowDemo: return run_window_demo();
    case Mode::RetrySimulation: return run_retry_simulation(bare_log_name);
    case Mode::Version: write_version_line(); return 0;
    case Mode::Update: break;
    }
    std::vector<std::u16string> kept = filter_update_arguments(args);
    if (kept.size() < 3) {
        write_version_line();
        write_stderr("Error: Bad usage\n");
        return 1;
    }
    return run_update(kept);
}
