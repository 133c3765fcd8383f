#include <algorithm>
#include <map>
#include <string>

#include "main/modes.h"
#include "base/std_streams.h"
#include "base/text.h"
#include "model/uninstall_log.h"

// The record-type lines come in ascending order of the type code, so that two
// runs over one log print the same text and support staff can compare them.
int run_parse_mode(const std::u16string& log_path) {
    auto log = read_uninstall_log(log_path);
    if (!log) {
        write_stderr(log.error().text() + "\n");
        return 1;
    }
    std::map<unsigned, std::size_t> counts;
    for (const auto& rec : log->recs) ++counts[static_cast<unsigned>(rec.typ)];
    std::string out = header_text(log->header) + "\n";
    for (const auto& [typ, count] : counts) out += "Records 0x" + hex_lower(typ) + " " + std::to_string(count) + "\n";
    write_stdout(out);
    return 0;
}
