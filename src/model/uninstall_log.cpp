#include "model/uninstall_log.h"

#include <algorithm>

#include "model/block_stream.h"
#include "model/file_io.h"

namespace {

LogWriteHook write_hook = nullptr;

LogWriteFault fault_at(LogWriteStep step) { return write_hook ? write_hook(step) : LogWriteFault::None; }

Error injected_fault() { return Error::other("Injected failure"); }

} // namespace

void set_log_write_hook(LogWriteHook hook) { write_hook = hook; }

Result<UninstallLog> read_uninstall_log_from(RandomAccessFile& file, std::uint64_t file_size) {
    BufferedReader reader(file);
    HeaderImage image;
    if (!reader.read_exact(image)) return fail(Error::header_parse("Failed to read header to buffer"));
    auto header = parse_header(image);
    if (!header) return fail(header.error());

    UninstallLog log{std::move(*header), {}};
    // The count is the file's word, not a promise: a record takes at least
    // its 10 head bytes, so the file's size caps what is worth reserving.
    std::uint64_t fits = file_size > HEADER_SIZE ? (file_size - HEADER_SIZE) / FILE_REC_HEAD_SIZE : 0;
    log.recs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(log.header.num_recs, fits)));
    BlockReader blocks(reader);
    const RecAllocator<std::uint8_t> arena = new_rec_arena();
    for (std::uint32_t i = 0; i < log.header.num_recs; ++i) {
        FileRec& rec = log.recs.emplace_back(FileRecType::Type01, 0, arena);
        if (auto r = read_file_rec(blocks, rec); !r) return fail(r.error());
    }
    return log;
}

Result<UninstallLog> parse_uninstall_log(std::span<const std::uint8_t> bytes) {
    MemoryFile file(bytes);
    return read_uninstall_log_from(file, bytes.size());
}

Result<UninstallLog> read_uninstall_log(const std::u16string& path) {
    auto file = NativeFile::open_for_reading(path);
    if (!file) return fail(file.error());
    auto size = file->size();
    if (!size) return fail(size.error());
    return read_uninstall_log_from(*file, *size);
}

Result<void> write_uninstall_log_to(RandomAccessFile& file, const Header& header, const std::vector<FileRec>& recs) {
    if (auto r = file.seek(HEADER_SIZE); !r) return r;
    {
        BufferedWriter buffered(file);
        BlockWriter blocks(buffered);
        for (const auto& rec : recs)
            if (auto r = write_file_rec(blocks, rec); !r) return r;
        if (auto r = blocks.flush(); !r) return r;
    }
    auto end = file.position();
    if (!end) return fail(end.error());
    if (auto r = file.seek(0); !r) return r;
    auto image = build_header(header, static_cast<std::uint32_t>(*end));
    if (!image) return fail(image.error());
    BufferedWriter buffered(file);
    if (!buffered.write_all(*image)) return fail(Error::header_write("Failed to write header to writer"));
    return buffered.flush();
}

Result<std::vector<std::uint8_t>> serialize_uninstall_log(const Header& header, const std::vector<FileRec>& recs) {
    MemoryFile file;
    if (auto r = write_uninstall_log_to(file, header, recs); !r) return fail(r.error());
    return file.take();
}

std::u16string uninstall_log_temp_path(const std::u16string& path) { return path + u".tmp"; }

Result<void> write_uninstall_log(const std::u16string& path, const Header& header, const std::vector<FileRec>& recs) {
    const std::u16string temp = uninstall_log_temp_path(path);
    auto created = NativeFile::create_for_writing(temp);
    if (!created) return fail(created.error());
    NativeFile file = std::move(*created);

    bool abandoned = false;
    auto check = [&](LogWriteStep step) -> Result<void> {
        LogWriteFault fault = fault_at(step);
        if (fault == LogWriteFault::None) return {};
        abandoned = fault == LogWriteFault::Abandon;
        return fail(injected_fault());
    };
    // Every step before the replace works on the temporary file only: on a
    // failure the old log is still in place, and the temporary file goes.
    auto steps = [&]() -> Result<void> {
        if (auto r = check(LogWriteStep::TempCreated); !r) return r;
        if (auto r = write_uninstall_log_to(file, header, recs); !r) return r;
        if (auto r = check(LogWriteStep::ContentWritten); !r) return r;
        if (auto r = file.sync(); !r) return r;
        if (auto r = check(LogWriteStep::Flushed); !r) return r;
        if (auto r = file.close(); !r) return r;
        if (auto r = check(LogWriteStep::Closed); !r) return r;
        return replace_file(temp, path);
    };
    auto result = steps();
    if (!result && !abandoned) {
        (void)file.close();
        (void)delete_file(temp);
    }
    // A process killed mid-way leaves its temporary file behind; the next
    // write empties and reuses it.
    return result;
}
