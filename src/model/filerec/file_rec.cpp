#include "model/filerec/file_rec.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

// Data is read in pieces of at most this size, so a record's buffer grows
// only as far as its bytes arrive.
constexpr std::size_t DATA_PIECE = 64 * 1024;

Result<void> read_data(ByteSource& stream, std::vector<std::uint8_t>& data, std::uint32_t size) {
    data.clear();
    try {
        while (data.size() < size) {
            std::size_t have = data.size();
            data.resize(have + std::min<std::size_t>(DATA_PIECE, size - have));
            if (auto r = stream.read_exact(std::span(data).subspan(have)); !r) return r;
        }
    } catch (const std::bad_alloc&) {
        return fail(Error::other("Out of memory"));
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

Result<void> read_file_rec(ByteSource& stream, FileRec& rec) {
    std::array<std::uint8_t, FILE_REC_HEAD_SIZE> head;
    if (!stream.read_exact(std::span(head).first(2))) return fail(Error::file_rec_parse("Failed to parse file rec typ"));
    if (!stream.read_exact(std::span(head).subspan(2, 4)))
        return fail(Error::file_rec_parse("Failed to parse file rec extra data"));
    if (!stream.read_exact(std::span(head).subspan(6, 4)))
        return fail(Error::file_rec_parse("Failed to parse file rec data size"));
    const std::uint32_t size = load_le32(&head[6]);
    if (size > MAX_FILE_REC_DATA_SIZE) return fail(Error::file_rec_parse("File rec data size too large"));
    if (!read_data(stream, rec.data, size)) return fail(Error::file_rec_parse("Failed to parse file rec data"));
    // Judged only after the data, so a record's bytes are always consumed first.
    auto typ = file_rec_type(load_le16(&head[0]));
    if (!typ) return fail(Error::file_rec_parse("Failed to parse file rec typ"));
    rec.typ = *typ;
    rec.extra_data = load_le32(&head[2]);
    return {};
}

Result<FileRec> read_file_rec(ByteSource& stream) {
    FileRec rec;
    if (auto r = read_file_rec(stream, rec); !r) return fail(r.error());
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
