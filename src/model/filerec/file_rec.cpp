#include "model/filerec/file_rec.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Data arrives in pieces of at most this size; a large record's buffer
// doubles as its bytes come in, up to the size the record states.
constexpr std::size_t DATA_CHUNK = 64 * 1024;

Result<void> read_data(ByteSource& stream, RecBytes& data, std::uint32_t size) {
    if (size <= DATA_CHUNK) {
        if (const std::uint8_t* p = stream.try_take(size)) {
            // reserve and insert: assign would copy the allocator on the way.
            data.reserve(size);
            data.insert(data.end(), p, p + size);
            return {};
        }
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

Result<void> read_file_rec(ByteSource& stream, FileRec& rec) {
    std::array<std::uint8_t, FILE_REC_HEAD_SIZE> head;
    const std::uint8_t* h = stream.try_take(head.size());
    if (!h) {
        if (!stream.read_exact(std::span(head).first(2)))
            return fail(Error::file_rec_parse("Failed to parse file rec typ"));
        if (!stream.read_exact(std::span(head).subspan(2, 4)))
            return fail(Error::file_rec_parse("Failed to parse file rec extra data"));
        if (!stream.read_exact(std::span(head).subspan(6, 4)))
            return fail(Error::file_rec_parse("Failed to parse file rec data size"));
        h = head.data();
    }
    const std::uint16_t typ_value = load_le16(&h[0]);
    const std::uint32_t size = load_le32(&h[6]);
    rec.extra_data = load_le32(&h[2]);
    if (size > MAX_FILE_REC_DATA_SIZE) return fail(Error::file_rec_parse("File rec data size too large"));
    // h may point into the stream's buffer: nothing of it is used from here on.
    if (!read_data(stream, rec.data, size)) return fail(Error::file_rec_parse("Failed to parse file rec data"));
    // Judged only after the data, so a record's bytes are always consumed first.
    auto typ = file_rec_type(typ_value);
    if (!typ) return fail(Error::file_rec_parse("Failed to parse file rec typ"));
    rec.typ = *typ;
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
    bool size_fits = rec.data.size() <= MAX_FILE_REC_DATA_SIZE;
    if (!size_fits || !stream.try_put(head)) {
        if (!stream.write_all(std::span(head).first(2)))
            return fail(Error::file_rec_write("Failed to write file rec typ to buffer"));
        if (!stream.write_all(std::span(head).subspan(2, 4)))
            return fail(Error::file_rec_write("Failed to write file rec extra data to buffer"));
        // A log that could not be read back is never written.
        if (!size_fits || !stream.write_all(std::span(head).subspan(6, 4)))
            return fail(Error::file_rec_write("Failed to write file rec data size to buffer"));
    }
    if (!stream.write_all(rec.data)) return fail(Error::file_rec_write("Failed to write file rec data to buffer"));
    return {};
}
