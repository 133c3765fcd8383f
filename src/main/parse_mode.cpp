/*
 * Prints one log's summary; on failure only the error is written, and the exit code is 1.
 */
#include "main/parse_mode.h"

#include "base/std_streams.h"
#include "model/log_summary.h"

int run_parse_mode(const std::u16string& log_path) {
    auto summary = summarize_uninstall_log(log_path);
    if (!summary) {
        write_stderr(summary.error().text() + "\n");
        return 1;
    }
    write_stdout(summary_text(*summary));
    return 0;
}
