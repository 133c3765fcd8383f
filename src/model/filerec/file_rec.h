// One record of the uninstaller's log: a type, an extra data word and data.
// Only the path records are ever looked into; the rest travel byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"
#include "model/block_stream.h"

enum class FileRecType : std::uint16_t {
    Type01 = 0x01,
    Type10 = 0x10,
    Type11 = 0x11,
    Type20 = 0x20,
    Type80 = 0x80,
    Type81 = 0x81,
    Type82 = 0x82,
    Type83 = 0x83,
    Type84 = 0x84,
    Type85 = 0x85,
    Type86 = 0x86,
    Type87 = 0x87,
    Type88 = 0x88,
    Type89 = 0x89,
    Type8A = 0x8A,
    Type8B = 0x8B,
    Type8C = 0x8C,
};

constexpr std::uint32_t MAX_FILE_REC_DATA_SIZE = 0x8000000;
constexpr std::size_t FILE_REC_HEAD_SIZE = 10;

struct FileRec {
    FileRecType typ = FileRecType::Type01;
    std::uint32_t extra_data = 0;
    std::vector<std::uint8_t> data;

    friend bool operator==(const FileRec&, const FileRec&) = default;
};

// A record as it was read, its data where the reader holds it: valid until
// the next read.
struct FileRecView {
    FileRecType typ = FileRecType::Type01;
    std::uint32_t extra_data = 0;
    std::span<const std::uint8_t> data;
};

// A record's data that could not be read or held in memory.
Error file_rec_data_error();

// nullopt for a value that is not one of the seventeen record types.
std::optional<FileRecType> file_rec_type(std::uint16_t value);

// Types 0x81 and 0x82 carry path strings.
bool is_path_record(FileRecType typ);

// Reads typ, extra data, data size and data from the continuous block stream.
// A failure of the stream becomes the FileRecParseError of the field being
// read. The data is a view of the block that holds it; a record that runs
// across blocks is gathered into `spill`, which grows with the bytes that
// actually arrive, so a damaged size field cannot make it allocate more than
// the stream holds; running out of memory for data that did arrive is that
// field's failure too.
Result<FileRecView> read_file_rec(BlockReader& stream, std::vector<std::uint8_t>& spill);
// The same into `rec`, whose data is a copy; on failure `rec` is unspecified.
Result<void> read_file_rec(BlockReader& stream, FileRec& rec);
Result<FileRec> read_file_rec(BlockReader& stream);

// Writes the record's 10 + data size bytes; a failure is a FileRecWriteError.
Result<void> write_file_rec(BlockWriter& stream, const FileRecView& rec);
Result<void> write_file_rec(BlockWriter& stream, const FileRec& rec);
// The 10 bytes before a record's data, for data that follows in pieces
// through write_file_rec_data.
Result<void> write_file_rec_head(BlockWriter& stream, FileRecType typ, std::uint32_t extra_data, std::size_t size);
Result<void> write_file_rec_data(BlockWriter& stream, std::span<const std::uint8_t> piece);

inline FileRecView view_of(const FileRec& rec) { return {rec.typ, rec.extra_data, rec.data}; }
