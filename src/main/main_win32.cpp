// The program's entry: split the command line, pick the mode, run it.
#include <windows.h>

#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "base/messages.h"
#include "base/std_streams.h"
#include "base/text.h"
#include "base/version.h"
#include "main/check_folder_mode.h"
#include "main/command_line.h"
#include "main/demo_modes.h"
#include "main/modes.h"
#include "main/parse_mode.h"
#include "main/retry_simulation.h"
#include "main/update_mode.h"
#include "ui/message_box.h"
#include "update/update_driver.h"

namespace {

std::u16string module_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) return std::u16string(as_char16(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

void write_version_line() {
    write_stderr(QV_PRODUCT_NAME " Update v");
    write_stderr(VERSION_TEXT);
    write_stderr("\n");
}

int bad_usage() {
    write_version_line();
    write_stderr("Error: Bad usage\n");
    return 1;
}

int run_mode(Mode mode, const std::vector<std::u16string>& args, const std::string& bare_log_name) {
    switch (mode) {
    case Mode::Parse: return run_parse_mode(args[2]);
    case Mode::ErrorDemo: return run_error_demo(bare_log_name);
    case Mode::WindowDemo: return run_window_demo();
    case Mode::RetrySimulation: return run_retry_simulation(bare_log_name);
    case Mode::Version: write_version_line(); return 0;
    case Mode::CheckFolder: return args.size() == 3 ? run_check_folder(args[2]) : bad_usage();
    case Mode::Update: break;
    }
    std::vector<std::u16string> kept = filter_update_arguments(args);
    if (kept.size() < 3) return bad_usage();
    return run_update(kept, read_update_flags(args));
}

// The failure path of each mode, for an exception that got this far. The
// update driver catches everything while its log is open, records it as the
// update's error and shows the failure report; what arrives here came before
// the log existed or after it was released, so there is no log to name: the
// user is told as when the log cannot be created. The other modes have no
// report: the text goes to standard error, and the exit code says failure
// (for the folder check, a refusal).
int failed_unexpectedly(Mode mode, const std::string& what) {
    if (mode == Mode::Update) {
        std::string text = std::string(FAILURE_REPORT_FIRST_LINE) + "\n\n" + what;
        write_stderr(text + "\n");
        show_message_box(text, MESSAGE_BOX_CAPTION, false);
        return 1;
    }
    // The folder check's caller reads a refusal and its reason there.
    if (mode == Mode::CheckFolder) {
        write_stdout(what + "\n");
        return CHECK_FOLDER_REFUSED;
    }
    write_stderr(what + "\n");
    return 1;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    Mode mode = Mode::Update;
    try {
        const wchar_t* line = GetCommandLineW();
        std::vector<std::u16string> args = split_command_line(as_char16(line, wcslen(line)), module_path());
        std::string bare_log_name = log_file_name(unix_seconds_now());
        mode = choose_mode(args);
        return run_mode(mode, args, bare_log_name);
    } catch (...) {
        // No exception leaves the program: whatever is thrown takes the
        // failure path of the mode that was running.
        return failed_unexpectedly(mode, unexpected_error_text());
    }
}
