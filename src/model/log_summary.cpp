/*
 * Counts a log's records by type in one pass through LogReader and renders the result as text. The
 * header has to be read first, since its num_recs bounds the loop.
 */
#include "model/log_summary.h"

#include "base/text.h"
#include "model/file_io.h"
#include "model/uninstall_log.h"

Result<LogSummary> summarize_uninstall_log_from(RandomAccessFile& file) {
    LogReader reader(file);
    ASSIGN_OR_RETURN(auto header, reader.read_header());
    LogSummary summary{std::move(header), {}};
    for (std::uint32_t i = 0; i < summary.header.num_recs; ++i) {
        ASSIGN_OR_RETURN(const FileRecView rec, reader.read_record());
        // A type's first record creates its entry at 0 before the increment, so absent types get
        // no line in summary_text.
        ++summary.counts[static_cast<std::uint16_t>(rec.typ)];
    }
    return summary;
}

Result<LogSummary> summarize_uninstall_log(const std::u16string& path) {
    ASSIGN_OR_RETURN(auto file, NativeFile::open_for_reading(path));
    return summarize_uninstall_log_from(file);
}

std::string summary_text(const LogSummary& summary) {
    std::string out = header_text(summary.header) + "\n";
    for (const auto& [typ, count] : summary.counts)
        out += "Records 0x" + hex_lower(typ) + " " + std::to_string(count) + "\n";
    return out;
}
