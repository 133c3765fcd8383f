/*
 * Reads and writes single log records on the block streams. A record is a ten-byte little-endian
 * head, with the type at offset 0, the extra word at 2 and the data size at 6, followed by the
 * data. The view-returning reader does the real parsing, and the two other readers copy its result
 * into a record that owns its data. Writing goes through the head and data functions, which can
 * also be called separately when the data comes in pieces.
 */
#include "model/filerec/file_rec.h"

#include <array>
#include <new>

namespace {

// The two bytes of the type could not be read, or name no known type.
Error typ_error() { return Error::file_rec_parse("Failed to parse file rec typ"); }

} // namespace

Error file_rec_data_error() { return Error::file_rec_parse("Failed to parse file rec data"); }

std::optional<FileRecType> file_rec_type(std::uint16_t v) {
    // The cast is made only for listed values, so an enum value from here is always a named one;
    // 0x8D, for example, gives nullopt.
    if (v == 0x01 || v == 0x10 || v == 0x11 || v == 0x20 || (v >= 0x80 && v <= 0x8C))
        return static_cast<FileRecType>(v);
    return std::nullopt;
}

bool is_path_record(FileRecType typ) { return typ == FileRecType::Type81 || typ == FileRecType::Type82; }

Result<FileRecView> read_file_rec(BlockReader& stream, std::vector<std::uint8_t>& spill) {
    std::array<std::uint8_t, FILE_REC_HEAD_SIZE> head;
    // The head is read field by field rather than in one go, so that a stream ending early yields
    // the error of the field it ended in.
    if (!stream.read_exact(std::span(head).first(2))) return fail(typ_error());
    if (!stream.read_exact(std::span(head).subspan(2, 4)))
        return fail(Error::file_rec_parse("Failed to parse file rec extra data"));
    if (!stream.read_exact(std::span(head).subspan(6, 4)))
        return fail(Error::file_rec_parse("Failed to parse file rec data size"));
    const std::uint32_t size = load_le32(&head[6]);
    // Checked before any data is requested; a size of exactly 0x8000000 still passes.
    if (size > MAX_FILE_REC_DATA_SIZE) return fail(Error::file_rec_parse("File rec data size too large"));
    auto data = stream.read_view(size, spill);
    if (!data) return fail(file_rec_data_error());
    // Judged only after the data, so a record's bytes are always consumed first.
    auto typ = file_rec_type(load_le16(&head[0]));
    if (!typ) return fail(typ_error());
    return FileRecView{*typ, load_le32(&head[2]), *data};
}

Result<void> read_file_rec(BlockReader& stream, FileRec& rec) {
    // The view may point into this local buffer, so the data has to be copied before the function
    // returns.
    std::vector<std::uint8_t> spill;
    ASSIGN_OR_RETURN(const FileRecView view, read_file_rec(stream, spill));
    rec.typ = view.typ;
    rec.extra_data = view.extra_data;
    try {
        // Assigning reuses the capacity `rec` already has, which helps a caller that reads many
        // records into one object.
        rec.data.assign(view.data.begin(), view.data.end());
    } catch (const std::bad_alloc&) {
        return fail(file_rec_data_error());
    }
    return {};
}

Result<FileRec> read_file_rec(BlockReader& stream) {
    FileRec rec;
    RETURN_IF_ERROR(read_file_rec(stream, rec));
    return rec;
}

Result<void> write_file_rec_head(BlockWriter& stream, FileRecType typ, std::uint32_t extra_data, std::size_t size) {
    std::array<std::uint8_t, FILE_REC_HEAD_SIZE> head;
    store_le16(&head[0], static_cast<std::uint16_t>(typ));
    store_le32(&head[2], extra_data);
    // The narrowing can lose high bits of a huge size, but the check below tests the full value
    // before these four bytes are written.
    store_le32(&head[6], static_cast<std::uint32_t>(size));
    if (!stream.write_all(std::span(head).first(2)))
        return fail(Error::file_rec_write("Failed to write file rec typ to buffer"));
    if (!stream.write_all(std::span(head).subspan(2, 4)))
        return fail(Error::file_rec_write("Failed to write file rec extra data to buffer"));
    // A log that could not be read back is never written.
    if (size > MAX_FILE_REC_DATA_SIZE || !stream.write_all(std::span(head).subspan(6, 4)))
        return fail(Error::file_rec_write("Failed to write file rec data size to buffer"));
    return {};
}

// Nothing here counts the pieces: together they must come to exactly the size given in the head,
// or the next record would be read from the wrong place.
Result<void> write_file_rec_data(BlockWriter& stream, std::span<const std::uint8_t> piece) {
    if (!stream.write_all(piece)) return fail(Error::file_rec_write("Failed to write file rec data to buffer"));
    return {};
}

Result<void> write_file_rec(BlockWriter& stream, const FileRecView& rec) {
    RETURN_IF_ERROR(write_file_rec_head(stream, rec.typ, rec.extra_data, rec.data.size()));
    return write_file_rec_data(stream, rec.data);
}

Result<void> write_file_rec(BlockWriter& stream, const FileRec& rec) { return write_file_rec(stream, view_of(rec)); }
