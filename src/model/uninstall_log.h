// A whole uninstall log: the header, then the records in checksummed blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/byte_io.h"
#include "model/filerec/file_rec.h"
#include "model/header.h"

struct UninstallLog {
    Header header;
    std::vector<FileRec> recs;  // in file order, exactly header.num_recs of them
};

// Reads and verifies the log at `path`. Errors: the system's error for a file
// that cannot be opened, a HeaderParseError or a FileRecParseError.
Result<UninstallLog> read_uninstall_log(const std::u16string& path);

// Writes a complete new log beside `path`, flushes it to the disk and only
// then puts it in the place of the old one, so that `path` is at every moment
// either the old log or the new one. The header's reserved bytes are written
// as they are, end offset and CRC afresh; num_recs is not recounted. The
// temporary file is removed on any failure.
Result<void> write_uninstall_log(const std::u16string& path, const Header& header, const std::vector<FileRec>& recs);

// The temporary file that write_uninstall_log fills for `path`.
std::u16string uninstall_log_temp_path(const std::u16string& path);

// The byte-level steps under the two, for tests and fuzzing. `file_size`
// bounds what the header's record count may reserve.
Result<UninstallLog> read_uninstall_log_from(RandomAccessFile& file, std::uint64_t file_size);
Result<UninstallLog> parse_uninstall_log(std::span<const std::uint8_t> bytes);
// Records from offset 448 first, then the header once the end offset is known.
Result<void> write_uninstall_log_to(RandomAccessFile& file, const Header& header, const std::vector<FileRec>& recs);
Result<std::vector<std::uint8_t>> serialize_uninstall_log(const Header& header, const std::vector<FileRec>& recs);

// Test seam: called between the steps of write_uninstall_log.
enum class LogWriteStep { TempCreated, ContentWritten, Flushed, Closed };
enum class LogWriteFault {
    None,     // go on
    Fail,     // fail here, as a system call would, with the usual clean-up
    Abandon,  // stop here without any clean-up, as if the process were killed
};
using LogWriteHook = LogWriteFault (*)(LogWriteStep);
void set_log_write_hook(LogWriteHook hook);
