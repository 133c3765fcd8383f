/*
 * Carries out the log operations that the benchmarks time: a full rewrite, a rewrite into a sink,
 * and a plain byte copy. Each function stops at its first error and hands it back as the Result.
 * The two rewrites move paths out of the same update folder, while the copy never parses the log.
 */
#include "round_trip.h"

#include <vector>

#include "generated_log.h"
#include "model/file_io.h"
#include "model/uninstall_log.h"

namespace {

// Takes every write and keeps nothing.
class DiscardingFile final : public RandomAccessFile {
public:
    Result<std::size_t> read_some(std::span<std::uint8_t>) override { return 0; }
    Result<void> write_all(std::span<const std::uint8_t>) override { return {}; }
    Result<void> seek(std::uint64_t) override { return {}; }
};

} // namespace

Result<void> round_trip(const std::u16string& log) {
    auto rewrite = rewrite_uninstall_log(log, BENCH_UPDATE_FOLDER);
    if (!rewrite) return fail(rewrite.error());
    // The rewrite can succeed as a call and still hold an error in new_log, so both levels are
    // checked before the commit.
    if (!rewrite->new_log) return fail(rewrite->new_log.error());
    return rewrite->new_log->commit();
}

Result<void> round_trip_unwritten(const std::u16string& log) {
    auto in = NativeFile::open_for_reading(log);
    if (!in) return fail(in.error());
    LogReader reader(*in);
    auto header = reader.read_header();
    if (!header) return fail(header.error());
    DiscardingFile out;
    Result<LogWriter> writer = LogWriter::start(out);
    RebaseCounts counts;
    // Here a value means failure, the reverse of the Result checks above.
    if (auto failure = rewrite_records(reader, *header, writer, BENCH_UPDATE_FOLDER, counts))
        return fail(failure->error);
    return {};
}

Result<void> durable_copy(const std::u16string& source, const std::u16string& target) {
    const std::u16string temp = uninstall_log_temp_path(target);
    auto in = NativeFile::open_for_reading(source);
    if (!in) return fail(in.error());
    auto out = NativeFile::create_for_writing(temp);
    if (!out) return fail(out.error());
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        auto n = in->read_some(buffer);
        if (!n) return fail(n.error());
        // Zero bytes read marks the end of the source.
        if (*n == 0) break;
        // A read may fill only part of the buffer, so just the first *n bytes are written.
        if (auto r = out->write_all(std::span(buffer).first(*n)); !r) return r;
    }
    // The data must reach the disk before the rename, or a crash could leave the target name on
    // incomplete contents.
    if (auto r = out->sync(); !r) return r;
    if (auto r = out->close(); !r) return r;
    return replace_file(temp, target);
}
