// A whole uninstall log: the header, then the records in checksummed blocks.
// Logs are read and written record by record; only tests and tools hold a
// whole one in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/block_stream.h"
#include "model/byte_io.h"
#include "model/file_io.h"
#include "model/filerec/file_rec.h"
#include "model/filerec/rebase.h"
#include "model/header.h"

// Reads a log front to back: the header, then header.num_recs records. What
// follows the last counted record is never looked at.
class LogReader {
public:
    explicit LogReader(RandomAccessFile& file) : buffered_(file), blocks_(buffered_) {}
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // The first 448 bytes, parsed and verified; a HeaderParseError.
    Result<Header> read_header();
    // The next record where the reader holds it, valid until the next read;
    // a FileRecParseError.
    Result<FileRecView> read_record() { return read_file_rec(blocks_, spill_); }

private:
    BufferedReader buffered_;
    BlockReader blocks_;
    std::vector<std::uint8_t> spill_;  // a record that runs across blocks
};

// Writes a log front to back: the records from offset 448, then the header
// at offset 0 once the end offset is known.
class LogWriter {
public:
    static Result<LogWriter> start(RandomAccessFile& file);

    // A FileRecWriteError.
    Result<void> write_record(const FileRecView& rec) { return write_file_rec(blocks_, rec); }
    Result<void> write_record(const FileRec& rec) { return write_file_rec(blocks_, rec); }
    // `rec` with its path strings rebased at the entries the rebaser found.
    Result<void> write_rebased(const FileRecView& rec, const Rebaser& rebaser, const Rebaser::Found& found) {
        return ::write_rebased(blocks_, rec, rebaser, found);
    }
    // The last block, then the image of `header` with the new end offset and
    // a fresh CRC; its reserved bytes as they are, num_recs not recounted.
    // The system's error, a HeaderWriteError.
    Result<void> finish(const Header& header);
    // The file's own error behind a failed write.
    const std::optional<Error>& file_error() const { return file_error_ ? file_error_ : blocks_.file_error(); }

private:
    explicit LogWriter(RandomAccessFile& file) : file_(file), blocks_(file, HEADER_SIZE) {}
    RandomAccessFile& file_;
    BlockWriter blocks_;
    std::optional<Error> file_error_;
};

// A new log in the temporary file beside the one at `path`. Dropped before
// it is committed, it takes the temporary file with it, and the log at
// `path` stays as it was.
class PendingLog {
public:
    static Result<PendingLog> create(const std::u16string& path);
    PendingLog(PendingLog&& o) noexcept;
    PendingLog& operator=(PendingLog&&) = delete;
    ~PendingLog();

    RandomAccessFile& file() { return file_; }
    // Flushed to the disk, closed, and put in the place of the log at `path`
    // in one step, so that `path` is at every moment either the old log or
    // the new one. Whatever fails, no log is lost: the temporary file is
    // removed only when the log at `path` is known to be intact.
    Result<void> commit();

private:
    PendingLog(std::u16string path, std::u16string temp, NativeFile file)
        : path_(std::move(path)), temp_(std::move(temp)), file_(std::move(file)) {}
    void discard();

    std::u16string path_;
    std::u16string temp_;  // the temporary file's path
    NativeFile file_;
    bool done_ = false;  // committed, abandoned, or moved from
};

// The temporary file of the log at `path`: choice 1 is "<path>.tmp", choice
// n > 1 "<path>.<n>.tmp", for when the names before it hold what the update
// cannot remove.
std::u16string uninstall_log_temp_path(const std::u16string& path, int choice = 1);
inline constexpr int UNINSTALL_LOG_TEMP_CHOICES = 10;

// How a pass over a log went wrong. The stages come in the order of reading
// the whole log, rebasing it, writing it, and a failure of an earlier stage
// is the one that counts (see rewrite_records).
enum class RewriteStage { Read, Rebase, Write };
struct RewriteFailure {
    RewriteStage stage;
    Error error;
    // The system's error behind a write error, which names only the field.
    std::optional<Error> cause;
};

// What a pass found in the records: how many path records there are, and
// how many of them had a text under the root.
struct RebaseCounts {
    std::uint32_t path_records = 0, rebased_records = 0;
};

// One pass over the log at `path`: each record read, verified, rebased from
// `root` onto its parent and written into the temporary file; the header
// last. Memory does not grow with the log, only with its largest record.
struct LogRewrite {
    Header header;  // as read
    RebaseCounts counts;
    // The new log, complete and waiting to be committed; or the first error
    // of rebasing it, else of writing it, with the temporary file gone.
    Result<PendingLog> new_log;
    std::optional<Error> cause;  // as in RewriteFailure
};
// Fails only when the log cannot be read whole: the system's error for a file
// that cannot be opened, a HeaderParseError or a FileRecParseError, which
// come before any error of the rebase or the write.
Result<LogRewrite> rewrite_uninstall_log(const std::u16string& path, std::u16string_view root);

// The pass under rewrite_uninstall_log, between any two files: every record
// after the header from `reader`, rebased and written with `writer` (whose
// error, if it has one, is the first write error) and the log finished.
// Gives the first failure by stage, or nothing.
std::optional<RewriteFailure> rewrite_records(LogReader& reader, const Header& header, Result<LogWriter>& writer,
                                              std::u16string_view root, RebaseCounts& counts);
// The pass over a log in memory: the new log's bytes, or the first error.
Result<std::vector<std::uint8_t>> rewrite_log_bytes(std::span<const std::uint8_t> bytes, std::u16string_view root);

// A whole log in memory, for tests and tools.
struct UninstallLog {
    Header header;
    std::vector<FileRec> recs;  // in file order, exactly header.num_recs of them
};
Result<UninstallLog> read_uninstall_log(const std::u16string& path);
Result<UninstallLog> read_uninstall_log_from(RandomAccessFile& file);
Result<UninstallLog> parse_uninstall_log(std::span<const std::uint8_t> bytes);
// Atomically, as PendingLog::commit; num_recs is not recounted.
Result<void> write_uninstall_log(const std::u16string& path, const Header& header, const std::vector<FileRec>& recs);
Result<void> write_uninstall_log_to(RandomAccessFile& file, const Header& header, const std::vector<FileRec>& recs);
Result<std::vector<std::uint8_t>> serialize_uninstall_log(const Header& header, const std::vector<FileRec>& recs);

// Test seam: called between the steps of writing the temporary file and
// putting it in place.
enum class LogWriteStep { TempCreated, ContentWritten, Flushed, Closed };
enum class LogWriteFault {
    None,     // go on
    Fail,     // fail here, as a system call would, with the usual clean-up
    Abandon,  // stop here without any clean-up, as if the process were killed
};
using LogWriteHook = LogWriteFault (*)(LogWriteStep);
void set_log_write_hook(LogWriteHook hook);
