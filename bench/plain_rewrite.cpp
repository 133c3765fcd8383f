// The yardstick of scripts/bench-model.sh (a benchmark tool, never shipped):
//   plain_rewrite LOG
// does the work of the updater's log rewrite in plain, straightforward code,
// to show what the work itself costs: reads the log through stdio, checks the
// header (its texts, CRC, ID and version), reads the blocks as the records
// need them, checking each one's size fields and CRC, copies each record out,
// checks every path record's strings (entry heads, lengths, every code unit
// for unpaired surrogates, one at a time), moves the texts under the bench's
// update folder onto its application folder, cuts the new stream into blocks
// with their CRCs, writes them and then the header into LOG.tmp, flushes it
// to the disk, renames it over LOG and flushes the folder. Memory stays flat,
// as the updater's. The project's own CRC-32 and UTF-8 check; nothing else of
// the model. Prints its peak resident memory in KiB, as model_bench_tool
// does. Exit 0, or 1 with a reason.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "generated_log.h"
#include "model/crc32.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
void store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

int failed(const char* why) {
    std::fprintf(stderr, "plain_rewrite: %s\n", why);
    return 1;
}

// The record stream of the log, block by block as the reads need them.
struct BlockIn {
    FILE* file;
    std::uint8_t block[4096];
    std::uint32_t pos = 0, left = 0;

    bool read(std::uint8_t* out, std::size_t n) {
        while (n > 0) {
            if (left == 0) {
                std::uint8_t head[12];
                if (std::fread(head, 1, 12, file) != 12) return false;
                std::uint32_t size = le32(head);
                if (size != ~le32(head + 4) || size > 4096) return false;
                if (std::fread(block, 1, size, file) != size) return false;
                if (crc32({block, size}) != le32(head + 8)) return false;
                pos = 0;
                left = size;
                continue;
            }
            std::size_t take = std::min<std::size_t>(left, n);
            std::memcpy(out, block + pos, take);
            pos += static_cast<std::uint32_t>(take);
            left -= static_cast<std::uint32_t>(take);
            out += take;
            n -= take;
        }
        return true;
    }
};

// The new stream, cut into blocks of 4096 bytes.
struct BlockOut {
    FILE* file;
    std::uint8_t block[4096];
    std::uint32_t used = 0;

    bool flush_block() {
        if (used == 0) return true;
        std::uint8_t head[12];
        store32(head, used);
        store32(head + 4, ~used);
        store32(head + 8, crc32({block, used}));
        bool ok = std::fwrite(head, 1, 12, file) == 12 && std::fwrite(block, 1, used, file) == used;
        used = 0;
        return ok;
    }
    bool write(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            std::size_t take = std::min<std::size_t>(4096 - used, n);
            std::memcpy(block + used, p, take);
            used += static_cast<std::uint32_t>(take);
            p += take;
            n -= take;
            if (used == 4096 && !flush_block()) return false;
        }
        return true;
    }
};

bool valid_utf16(const std::uint8_t* p, std::size_t units) {
    for (std::size_t i = 0; i < units; ++i) {
        unsigned u = p[2 * i] | p[2 * i + 1] << 8;
        if (u >= 0xDC00 && u <= 0xDFFF) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 == units) return false;
            unsigned low = p[2 * i + 2] | p[2 * i + 3] << 8;
            if (low < 0xDC00 || low > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

Bytes utf16le(const std::u16string& s) {
    Bytes b;
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return b;
}

void append32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A path record's data, rebased into `out`; false if it is damaged.
bool rebase_strings(const Bytes& data, const Bytes& root, const Bytes& parent, Bytes& out) {
    out.clear();
    std::size_t pos = 0, size = data.size();
    for (;;) {
        if (pos == size) return false;
        if (data[pos] == 0xFF) {
            if (pos + 1 != size) return false;
            out.push_back(0xFF);
            return true;
        }
        if (data[pos] != 0xFE || size - pos - 1 < 4) return false;
        std::int64_t bytes = -std::int64_t(static_cast<std::int32_t>(le32(&data[pos + 1])));
        if (bytes < 0 || bytes % 2 != 0 || std::uint64_t(bytes) > size - pos - 5) return false;
        const std::uint8_t* text = data.data() + pos + 5;
        std::size_t n = std::size_t(bytes);
        if (!valid_utf16(text, n / 2)) return false;
        bool under = n >= root.size() && std::memcmp(text, root.data(), root.size()) == 0 &&
                     (n == root.size() ||
                      ((text[root.size()] == '\\' || text[root.size()] == '/') && text[root.size() + 1] == 0));
        out.push_back(0xFE);
        if (under) {
            append32(out, static_cast<std::uint32_t>(-std::int64_t(n - root.size() + parent.size())));
            out.insert(out.end(), parent.begin(), parent.end());
            out.insert(out.end(), text + root.size(), text + n);
        } else {
            append32(out, static_cast<std::uint32_t>(-bytes));
            out.insert(out.end(), text, text + n);
        }
        pos += 5 + n;
    }
}

bool write_record(BlockOut& out, unsigned typ, std::uint32_t extra, const Bytes& data) {
    std::uint8_t head[10];
    head[0] = static_cast<std::uint8_t>(typ);
    head[1] = 0;
    store32(head + 2, extra);
    store32(head + 6, static_cast<std::uint32_t>(data.size()));
    return out.write(head, 10) && out.write(data.data(), data.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return failed("usage: plain_rewrite LOG");
    const std::string path = argv[1], temp = path + ".tmp";
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return failed("cannot open the log");
    // glibc takes the size only with a buffer given.
    static char in_buffer[64 * 1024], out_buffer[64 * 1024];
    std::setvbuf(in, in_buffer, _IOFBF, sizeof in_buffer);

    // The header.
    std::uint8_t header[448];
    if (std::fread(header, 1, 448, in) != 448) return failed("no header");
    auto text = [&](std::size_t at, std::size_t width) {
        std::size_t n = 0;
        while (n < width && header[at + n] != 0) ++n;
        return std::string_view(reinterpret_cast<const char*>(&header[at]), n);
    };
    if (!is_valid_utf8(text(0, 64)) || !is_valid_utf8(text(64, 128)) || !is_valid_utf8(text(192, 128)))
        return failed("header texts");
    if (crc32({header, 444}) != le32(&header[444])) return failed("header crc");
    if (text(0, 64) != "Inno Setup Uninstall Log (b)" && text(0, 64) != "Inno Setup Uninstall Log (b) 64-bit")
        return failed("header id");
    if (static_cast<std::int32_t>(le32(&header[320])) > 1055) return failed("header version");
    const std::uint32_t num_recs = le32(&header[324]);

    FILE* out_file = std::fopen(temp.c_str(), "wb");
    if (!out_file) return failed("cannot create the new log");
    std::setvbuf(out_file, out_buffer, _IOFBF, sizeof out_buffer);
    if (std::fseek(out_file, 448, SEEK_SET) != 0) return failed("cannot seek");

    // The records.
    const Bytes root = utf16le(BENCH_UPDATE_FOLDER), parent = utf16le(BENCH_APP_FOLDER);
    BlockIn blocks_in{in, {}};
    BlockOut blocks_out{out_file, {}};
    Bytes data, rebased;
    for (std::uint32_t i = 0; i < num_recs; ++i) {
        std::uint8_t head[10];
        if (!blocks_in.read(head, 10)) return failed("record head");
        unsigned typ = head[0] | head[1] << 8;
        std::uint32_t extra = le32(head + 2), size = le32(head + 6);
        if (size > 0x8000000) return failed("record size");
        data.resize(size);
        if (!blocks_in.read(data.data(), size)) return failed("record data");
        if (!(typ == 0x01 || typ == 0x10 || typ == 0x11 || typ == 0x20 || (typ >= 0x80 && typ <= 0x8C)))
            return failed("record type");
        bool written;
        if (typ == 0x81 || typ == 0x82) {
            if (!rebase_strings(data, root, parent, rebased)) return failed("record strings");
            written = write_record(blocks_out, typ, extra, rebased);
        } else {
            written = write_record(blocks_out, typ, extra, data);
        }
        if (!written) return failed("cannot write a record");
    }
    std::fclose(in);

    // The last block, then the header with the new end offset and CRC.
    if (!blocks_out.flush_block() || std::fflush(out_file) != 0) return failed("cannot write the records");
    const long end = std::ftell(out_file);
    store32(&header[328], static_cast<std::uint32_t>(end));
    store32(&header[444], crc32({header, 444}));
    if (std::fseek(out_file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, 448, out_file) != 448 ||
        std::fflush(out_file) != 0 || fsync(fileno(out_file)) != 0 || std::fclose(out_file) != 0)
        return failed("cannot write the header");
    if (std::rename(temp.c_str(), path.c_str()) != 0) return failed("cannot replace the log");
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) return failed("cannot flush the folder");
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}
