#include "model/log_summary.h"

#include "base/text.h"
#include "model/file_io.h"
#include "model/uninstall_log.h"

Result<LogSummary> summarize_uninstall_log_from(RandomAccessFile& file) {
    LogReader reader(file);
    auto header = reader.read_header();
    if (!header) return fail(header.error());
    LogSummary summary{std::move(*header), {}};
    for (std::uint32_t i = 0; i < summary.header.num_recs; ++i) {
        auto rec = reader.read_record();
        if (!rec) return fail(rec.error());
        ++summary.counts[static_cast<std::uint16_t>(rec->typ)];
    }
    return summary;
}

Result<LogSummary> summarize_uninstall_log(const std::u16string& path) {
    auto file = NativeFile::open_for_reading(path);
    if (!file) return fail(file.error());
    return summarize_uninstall_log_from(*file);
}

std::string summary_text(const LogSummary& summary) {
    std::string out = header_text(summary.header) + "\n";
    for (const auto& [typ, count] : summary.counts)
        out += "Records 0x" + hex_lower(typ) + " " + std::to_string(count) + "\n";
    return out;
}
