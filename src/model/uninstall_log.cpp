#include "model/uninstall_log.h"

#include <new>
#include <stdexcept>

#include "base/text.h"

namespace {

LogWriteHook write_hook = nullptr;

// An injected fault as a Result; `abandoned` tells the caller to leave
// everything where it is, as a killed process would.
Result<void> injected(LogWriteStep step, bool& abandoned) {
    LogWriteFault fault = write_hook ? write_hook(step) : LogWriteFault::None;
    if (fault == LogWriteFault::None) return {};
    abandoned = fault == LogWriteFault::Abandon;
    return fail(Error::other("Injected failure"));
}

} // namespace

void set_log_write_hook(LogWriteHook hook) { write_hook = hook; }

Result<Header> LogReader::read_header() {
    HeaderImage image;
    if (!buffered_.read_exact(image)) return fail(Error::header_parse("Failed to read header to buffer"));
    return parse_header(image);
}

Result<LogWriter> LogWriter::start(RandomAccessFile& file) {
    RETURN_IF_ERROR(file.seek(HEADER_SIZE));
    return LogWriter(file);
}

Result<void> LogWriter::finish(const Header& header) {
    ASSIGN_OR_RETURN(auto end, blocks_.finish());
    ASSIGN_OR_RETURN(auto image, build_header(header, static_cast<std::uint32_t>(end)));
    RETURN_IF_ERROR(file_.seek(0));
    if (auto r = file_.write_all(image); !r) {
        file_error_ = r.error();
        return fail(Error::header_write("Failed to write header to writer"));
    }
    return {};
}

std::u16string uninstall_log_temp_path(const std::u16string& path, int choice) {
    if (choice <= 1) return path + u".tmp";
    return path + u"." + *utf8_to_utf16(std::to_string(choice)) + u".tmp";
}

Result<PendingLog> PendingLog::create(const std::u16string& path) {
    // A process killed mid-way leaves its temporary file behind; it goes
    // first, as the file or link it is, and its name is taken anew. A name
    // that holds what cannot go so (a folder, a Unix link under Wine) is left
    // as it is, for the next.
    for (int choice = 1; choice <= UNINSTALL_LOG_TEMP_CHOICES; ++choice) {
        std::u16string temp = uninstall_log_temp_path(path, choice);
        ASSIGN_OR_RETURN(auto file, NativeFile::create_new(temp));
        if (!file) continue;
        PendingLog log(path, std::move(temp), std::move(*file));
        RETURN_IF_ERROR(injected(LogWriteStep::TempCreated, log.done_));
        return log;
    }
    return fail(Error::other("No temporary name beside the uninstall log is free of a folder or link that the "
                             "update cannot remove: " +
                             utf16_to_utf8_lossy(uninstall_log_temp_path(path))));
}

PendingLog::PendingLog(PendingLog&& o) noexcept
    : path_(std::move(o.path_)), temp_(std::move(o.temp_)), file_(std::move(o.file_)), done_(o.done_) {
    o.done_ = true;
}

PendingLog::~PendingLog() { discard(); }

void PendingLog::discard() {
    if (done_) return;
    done_ = true;
    (void)file_.close();
    (void)delete_file(temp_);
}

Result<void> PendingLog::commit() {
    if (done_) return fail(Error::other("The new log is gone"));
    auto steps = [&]() -> Result<void> {
        RETURN_IF_ERROR(injected(LogWriteStep::ContentWritten, done_));
        RETURN_IF_ERROR(file_.sync());
        RETURN_IF_ERROR(injected(LogWriteStep::Flushed, done_));
        RETURN_IF_ERROR(file_.close());
        return injected(LogWriteStep::Closed, done_);
    };
    if (auto r = steps(); !r) {
        discard();  // the old log was never touched
        return r;
    }
    // From here the file layer decides whether the temporary file may go.
    done_ = true;
    return replace_file(temp_, path_);
}

std::optional<RewriteFailure> rewrite_records(LogReader& reader, const Header& header, Result<LogWriter>& writer,
                                              std::u16string_view root, RebaseCounts& counts) {
    // The pass meets the stages' errors out of order: a full disk long before
    // an undecodable record, that one before a damaged block near the end.
    // It reports them as reading the whole log, rebasing it and then writing
    // it would: a failure is replaced only by one of an earlier stage, so the
    // reading goes on after a rebase or write error, and the rebase after a
    // write error, only to find those. The user then reads about the damage
    // that matters most, and the pass agrees with the whole-log operations.
    std::optional<RewriteFailure> failure;
    auto note = [&](RewriteStage stage, Error error) {
        if (!failure || stage < failure->stage) failure = RewriteFailure{stage, std::move(error), std::nullopt};
    };
    if (!writer) note(RewriteStage::Write, writer.error());
    const Rebaser rebaser(root);
    Rebaser::Found found;
    for (std::uint32_t i = 0; i < header.num_recs; ++i) {
        auto rec = reader.read_record();
        if (!rec) return RewriteFailure{RewriteStage::Read, rec.error(), std::nullopt};
        if (failure && failure->stage == RewriteStage::Rebase) continue;
        found.clear();
        if (is_path_record(rec->typ)) {
            if (auto r = rebaser.find(rec->data, found); !r) {
                note(RewriteStage::Rebase, r.error());
                continue;
            }
            ++counts.path_records;
            if (!found.empty()) ++counts.rebased_records;
        }
        if (failure) continue;
        if (auto w = writer->write_rebased(*rec, rebaser, found); !w) note(RewriteStage::Write, w.error());
    }
    if (!failure)
        if (auto r = writer->finish(header); !r) note(RewriteStage::Write, r.error());
    if (failure && failure->stage == RewriteStage::Write && writer && writer->file_error() &&
        *writer->file_error() != failure->error)
        failure->cause = writer->file_error();
    return failure;
}

Result<LogRewrite> rewrite_uninstall_log(const std::u16string& path, std::u16string_view root) {
    ASSIGN_OR_RETURN(auto source, NativeFile::open_for_reading(path));
    LogReader reader(source);
    ASSIGN_OR_RETURN(const Header header, reader.read_header());

    auto pending = PendingLog::create(path);
    Result<LogWriter> writer = pending ? LogWriter::start(pending->file()) : fail(pending.error());
    RebaseCounts counts;
    auto failure = rewrite_records(reader, header, writer, root, counts);
    if (!failure) return LogRewrite{header, counts, std::move(pending), std::nullopt};
    if (failure->stage == RewriteStage::Read) return fail(failure->error);
    return LogRewrite{header, counts, fail(failure->error), failure->cause};
}

Result<std::vector<std::uint8_t>> rewrite_log_bytes(std::span<const std::uint8_t> bytes, std::u16string_view root) {
    MemoryFile in(bytes), out;
    LogReader reader(in);
    ASSIGN_OR_RETURN(const Header header, reader.read_header());
    Result<LogWriter> writer = LogWriter::start(out);
    RebaseCounts counts;
    if (auto failure = rewrite_records(reader, header, writer, root, counts)) return fail(failure->error);
    return out.take();
}

Result<UninstallLog> read_uninstall_log_from(RandomAccessFile& file) {
    LogReader reader(file);
    ASSIGN_OR_RETURN(auto header, reader.read_header());
    UninstallLog log{std::move(header), {}};
    // No room is reserved from the count, which is the file's word, not a
    // promise: the list grows with the records that are really there.
    try {
        for (std::uint32_t i = 0; i < log.header.num_recs; ++i) {
            ASSIGN_OR_RETURN(auto rec, reader.read_record());
            log.recs.push_back(FileRec{rec.typ, rec.extra_data, {rec.data.begin(), rec.data.end()}});
        }
    } catch (const std::bad_alloc&) {
        return fail(file_rec_data_error());
    } catch (const std::length_error&) {
        return fail(file_rec_data_error());
    }
    return log;
}

Result<UninstallLog> parse_uninstall_log(std::span<const std::uint8_t> bytes) {
    MemoryFile file(bytes);
    return read_uninstall_log_from(file);
}

Result<UninstallLog> read_uninstall_log(const std::u16string& path) {
    ASSIGN_OR_RETURN(auto file, NativeFile::open_for_reading(path));
    return read_uninstall_log_from(file);
}

Result<void> write_uninstall_log_to(RandomAccessFile& file, const Header& header, const std::vector<FileRec>& recs) {
    ASSIGN_OR_RETURN(auto writer, LogWriter::start(file));
    for (const auto& rec : recs) RETURN_IF_ERROR(writer.write_record(rec));
    return writer.finish(header);
}

Result<std::vector<std::uint8_t>> serialize_uninstall_log(const Header& header, const std::vector<FileRec>& recs) {
    MemoryFile file;
    RETURN_IF_ERROR(write_uninstall_log_to(file, header, recs));
    return file.take();
}

Result<void> write_uninstall_log(const std::u16string& path, const Header& header, const std::vector<FileRec>& recs) {
    ASSIGN_OR_RETURN(auto pending, PendingLog::create(path));
    RETURN_IF_ERROR(write_uninstall_log_to(pending.file(), header, recs));
    return pending.commit();
}
