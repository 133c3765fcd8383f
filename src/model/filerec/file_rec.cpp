#include "model/filerec/file_rec.h"

#include <algorithm>
#include <array>

namespace {

// Data arrives in pieces of at most this size; a large record's buffer
// doubles as its bytes come in, up to the size the record states.
constexpr std::size_t DATA_CHUNK = 64 * 1024;

Result<void> read_data(ByteSource& stream, std::vector<std::uint8_t>& data, std::uint32_t size) {
    if (size <= DATA_CHUNK) {
        data.reserve(size);
        return stream.read_append(data, size);
    }
    while (data.size() < size) {
        std::size_t want = std::min<std::size_t>(size, std::max(DATA_CHUNK, 2 * data.size()));
        data.reserve(want);
        if (auto r = stream.read_append(data, want - data.size()); !r) return r;
    }
    return {};
}

} // namespace

std::optional<FileRecType> file_rec_type(std::uint16_t v) {
    if (v == 0x01 || v == 0x10 || v == 0x11 || v == 0x20 || (v >= 0x80 && v <= 0x8C))
        return static_cast<FileRecType>(v);
    return std::nullopt;
}

bool is_path_record(FileRecType typ) { return typ == FileRecType::Type81 || typ == FileRecType::Type82; }

Result<FileRec> read_file_rec(ByteSource& stream) {
    std::array<std::uint8_t, FILE_REC_HEAD_SIZE> head;
    if (!stream.read_exact(std::span(head).first(2))) return fail(Error::file_rec_parse("Failed to parse file rec typ"));
    if (!stream.read_exact(std::span(head).subspan(2, 4)))
        return fail(Error::file_rec_parse("Failed to parse file rec extra data"));
    if (!stream.read_exact(std::span(head).subspan(6, 4)))
        return fail(Error::file_rec_parse("Failed to parse file rec data size"));
    std::uint32_t size = load_le32(&head[6]);
    if (size > MAX_FILE_REC_DATA_SIZE) return fail(Error::file_rec_parse("File rec data size too large"));
    FileRec rec{FileRecType::Type01, load_le32(&head[2]), {}};
    if (!read_data(stream, rec.data, size)) return fail(Error::file_rec_parse("Failed to parse file rec data"));
    // Judged only after the data, so a record's bytes are always consumed first.
    auto typ = file_rec_type(load_le16(&head[0]));
    if (!typ) return fail(Error::file_rec_parse("Failed to parse file rec typ"));
    rec.typ = *typ;
    return rec;
}

Result<void> write_file_rec(ByteSink& stream, const FileRec& rec) {
    std::array<std::uint8_t, FILE_REC_HEAD_SIZE> head;
    store_le16(&head[0], static_cast<std::uint16_t>(rec.typ));
    store_le32(&head[2], rec.extra_data);
    store_le32(&head[6], static_cast<std::uint32_t>(rec.data.size()));
    if (!stream.write_all(std::span(head).first(2)))
        return fail(Error::file_rec_write("Failed to write file rec typ to buffer"));
    if (!stream.write_all(std::span(head).subspan(2, 4)))
        return fail(Error::file_rec_write("Failed to write file rec extra data to buffer"));
    // A log that could not be read back is never written.
    if (rec.data.size() > MAX_FILE_REC_DATA_SIZE || !stream.write_all(std::span(head).subspan(6, 4)))
        return fail(Error::file_rec_write("Failed to write file rec data size to buffer"));
    if (!stream.write_all(rec.data)) return fail(Error::file_rec_write("Failed to write file rec data to buffer"));
    return {};
}
