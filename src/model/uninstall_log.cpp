#include "model/uninstall_log.h"

#include <new>
#include <stdexcept>

#include "model/filerec/rebase.h"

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
    if (auto r = file.seek(HEADER_SIZE); !r) return fail(r.error());
    return LogWriter(file);
}

Result<void> LogWriter::finish(const Header& header) {
    auto end = blocks_.finish();
    if (!end) return fail(end.error());
    auto image = build_header(header, static_cast<std::uint32_t>(*end));
    if (!image) return fail(image.error());
    if (auto r = file_.seek(0); !r) return r;
    if (auto r = file_.write_all(*image); !r) {
        file_error_ = r.error();
        return fail(Error::header_write("Failed to write header to writer"));
    }
    return {};
}

std::u16string uninstall_log_temp_path(const std::u16string& path) { return path + u".tmp"; }

Result<PendingLog> PendingLog::create(const std::u16string& path) {
    const std::u16string temp = uninstall_log_temp_path(path);
    // A process killed mid-way leaves its temporary file behind; this empties
    // and reuses it.
    auto file = NativeFile::create_for_writing(temp);
    if (!file) return fail(file.error());
    PendingLog log(path, std::move(*file));
    if (auto r = injected(LogWriteStep::TempCreated, log.done_); !r) return fail(r.error());
    return log;
}

PendingLog::PendingLog(PendingLog&& o) noexcept : path_(std::move(o.path_)), file_(std::move(o.file_)), done_(o.done_) {
    o.done_ = true;
}

PendingLog::~PendingLog() { discard(); }

void PendingLog::discard() {
    if (done_) return;
    done_ = true;
    (void)file_.close();
    (void)delete_file(uninstall_log_temp_path(path_));
}

Result<void> PendingLog::commit() {
    if (done_) return fail(Error::other("The new log is gone"));
    auto steps = [&]() -> Result<void> {
        if (auto r = injected(LogWriteStep::ContentWritten, done_); !r) return r;
        if (auto r = file_.sync(); !r) return r;
        if (auto r = injected(LogWriteStep::Flushed, done_); !r) return r;
        if (auto r = file_.close(); !r) return r;
        return injected(LogWriteStep::Closed, done_);
    };
    if (auto r = steps(); !r) {
        discard();  // the old log was never touched
        return r;
    }
    // From here the file layer decides whether the temporary file may go.
    done_ = true;
    return replace_file(uninstall_log_temp_path(path_), path_);
}

Result<RecordsRewrite> rewrite_records(LogReader& reader, const Header& header, Result<LogWriter>& writer,
                                       std::u16string_view root) {
    // The rebase goes on past a write error, and the reading past both: the
    // errors then come in the order of reading the whole log, rebasing it,
    // writing it.
    std::optional<Error> rebase_error, write_error;
    if (!writer) write_error = writer.error();
    const Rebaser rebaser(root);
    FileRec rec, rebased;
    for (std::uint32_t i = 0; i < header.num_recs; ++i) {
        if (auto r = reader.read_record(rec); !r) return fail(r.error());
        if (rebase_error) continue;
        const FileRec* out = &rec;
        if (is_path_record(rec.typ)) {
            if (auto r = rebaser.rebase(rec, rebased); !r) {
                rebase_error = r.error();
                continue;
            }
            out = &rebased;
        }
        if (!write_error)
            if (auto w = writer->write_record(*out); !w) write_error = w.error();
    }
    if (rebase_error) return RecordsRewrite{fail(*rebase_error), std::nullopt};
    if (!write_error)
        if (auto r = writer->finish(header); !r) write_error = r.error();
    if (!write_error) return RecordsRewrite{{}, std::nullopt};
    std::optional<Error> cause;
    if (writer && writer->file_error() && *writer->file_error() != *write_error) cause = writer->file_error();
    return RecordsRewrite{fail(*write_error), cause};
}

Result<LogRewrite> rewrite_uninstall_log(const std::u16string& path, std::u16string_view root) {
    auto source = NativeFile::open_for_reading(path);
    if (!source) return fail(source.error());
    LogReader reader(*source);
    auto header = reader.read_header();
    if (!header) return fail(header.error());

    auto pending = PendingLog::create(path);
    Result<LogWriter> writer = pending ? LogWriter::start(pending->file()) : fail(pending.error());
    auto pass = rewrite_records(reader, *header, writer, root);
    if (!pass) return fail(pass.error());
    if (!pass->written) return LogRewrite{*header, fail(pass->written.error()), pass->cause};
    return LogRewrite{*header, std::move(pending), std::nullopt};
}

Result<std::vector<std::uint8_t>> rewrite_log_bytes(std::span<const std::uint8_t> bytes, std::u16string_view root) {
    MemoryFile in(bytes), out;
    LogReader reader(in);
    auto header = reader.read_header();
    if (!header) return fail(header.error());
    Result<LogWriter> writer = LogWriter::start(out);
    auto pass = rewrite_records(reader, *header, writer, root);
    if (!pass) return fail(pass.error());
    if (!pass->written) return fail(pass->written.error());
    return out.take();
}

Result<UninstallLog> read_uninstall_log_from(RandomAccessFile& file) {
    LogReader reader(file);
    auto header = reader.read_header();
    if (!header) return fail(header.error());
    UninstallLog log{std::move(*header), {}};
    // No room is reserved from the count, which is the file's word, not a
    // promise: the list grows with the records that are really there.
    try {
        for (std::uint32_t i = 0; i < log.header.num_recs; ++i) {
            FileRec& rec = log.recs.emplace_back();
            if (auto r = reader.read_record(rec); !r) return fail(r.error());
        }
    } catch (const std::bad_alloc&) {
        return fail(Error::file_rec_parse("Failed to parse file rec data"));
    } catch (const std::length_error&) {
        return fail(Error::file_rec_parse("Failed to parse file rec data"));
    }
    return log;
}

Result<UninstallLog> parse_uninstall_log(std::span<const std::uint8_t> bytes) {
    MemoryFile file(bytes);
    return read_uninstall_log_from(file);
}

Result<UninstallLog> read_uninstall_log(const std::u16string& path) {
    auto file = NativeFile::open_for_reading(path);
    if (!file) return fail(file.error());
    return read_uninstall_log_from(*file);
}

Result<void> write_uninstall_log_to(RandomAccessFile& file, const Header& header, const std::vector<FileRec>& recs) {
    auto writer = LogWriter::start(file);
    if (!writer) return fail(writer.error());
    for (const auto& rec : recs)
        if (auto r = writer->write_record(rec); !r) return r;
    return writer->finish(header);
}

Result<std::vector<std::uint8_t>> serialize_uninstall_log(const Header& header, const std::vector<FileRec>& recs) {
    MemoryFile file;
    if (auto r = write_uninstall_log_to(file, header, recs); !r) return fail(r.error());
    return file.take();
}

Result<void> write_uninstall_log(const std::u16string& path, const Header& header, const std::vector<FileRec>& recs) {
    auto pending = PendingLog::create(path);
    if (!pending) return fail(pending.error());
    if (auto r = write_uninstall_log_to(pending->file(), header, recs); !r) return r;
    return pending->commit();
}
