// Writes the seed corpora: the real logs whole, and the data of every path
// record in them.   fuzz_seeds LOG_CORPUS STRINGS_CORPUS FIXTURE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "model/uninstall_log.h"

// If the file cannot be opened, for example because its folder does not exist, the stream is
// already in a failed state, the write does nothing and the result is false.
static bool write_bytes(const std::string& path, std::span<const std::uint8_t> b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_seeds LOG_CORPUS STRINGS_CORPUS FIXTURE...\n");
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        // The braces keep this from being parsed as a function declaration.
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Names use the argument index, so the first fixture is number 3.
        std::string name = std::to_string(i);
        if (!write_bytes(std::string(argv[1]) + "/fixture-" + name, bytes)) return 1;
        auto log = parse_uninstall_log(bytes);
        if (!log) {
            std::fprintf(stderr, "%s: %s\n", argv[i], log.error().text().c_str());
            return 1;
        }
        // r counts all records, not just path records, so the numbers in the names can have gaps:
        // record 5 of the first fixture becomes fixture-3-5.
        for (std::size_t r = 0; r < log->recs.size(); ++r)
            if (is_path_record(log->recs[r].typ) &&
                !write_bytes(std::string(argv[2]) + "/fixture-" + name + "-" + std::to_string(r), log->recs[r].data))
                return 1;
    }
    return 0;
}
