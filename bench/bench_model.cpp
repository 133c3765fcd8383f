// CRC-32 against zlib's, and the round trip of a 64 MiB log against a copy of
// the same file with the same durability, in one process. scripts/bench-model.sh
// also times both as separate processes, which is how the updater runs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "generated_log.h"
#include "model/crc32.h"
#include "round_trip.h"

namespace {

// Draws n bytes from a linear congruential generator with a fixed seed, so both CRC benchmarks
// hash identical data at a given size. The state wraps modulo 2^32, and bits 16 to 23 are kept
// because the low bits of such a generator repeat after short cycles. The first state is
// 3554416254, which gives the byte 220.
std::vector<std::uint8_t> crc_input(std::size_t n) {
    std::vector<std::uint8_t> b(n);
    std::uint32_t x = 12345;
    for (auto& v : b) v = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
    return b;
}

void BM_Crc32(benchmark::State& state) {
    auto data = crc_input(static_cast<std::size_t>(state.range(0)));
    // The input is built before the loop, so only the checksum is timed. DoNotOptimize keeps the
    // compiler from dropping a result that nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Crc32Zlib(benchmark::State& state) {
    auto data = crc_input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(::crc32(0, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// 4096 bytes is the block size plain_rewrite cuts the stream into; 1 << 20 is 1 MiB, where the
// cost per call hardly counts.
BENCHMARK(BM_Crc32)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc32Zlib)->Arg(4096)->Arg(1 << 20);

// The benchmark functions receive nothing but their State, so main passes the paths and the size
// through these globals. They must be set before RunSpecifiedBenchmarks.
std::filesystem::path work_dir;
std::u16string source_log, patched_log, copy_target;
std::uint64_t log_size = 0;

// Dereferences the conversion result directly, so the path must be valid UTF-8.
std::u16string u16_path(const std::filesystem::path& p) { return *utf8_to_utf16(p.string()); }

// Each iteration rewrites a fresh copy of the generated log; making the copy
// is not timed.
void BM_RoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The round trip replaces patched.dat, so a second pass over the same file would find its
        // paths already moved out of the update folder. Overwriting is needed because the previous
        // iteration leaves its result there.
        std::filesystem::copy_file(work_dir / "unins000.dat", work_dir / "patched.dat",
                                   std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        if (auto r = round_trip(patched_log); !r) state.SkipWithError(r.error().text().c_str());
    }
    // Throughput counts the bytes of the source log, not of the rewritten one, so the three log
    // benchmarks can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log_size));
}

void BM_RoundTripUnwritten(benchmark::State& state) {
    // The source is only read here, so no fresh copy and no timer pause are needed.
    for (auto _ : state)
        if (auto r = round_trip_unwritten(source_log); !r) state.SkipWithError(r.error().text().c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log_size));
}

void BM_DurableCopy(benchmark::State& state) {
    for (auto _ : state)
        if (auto r = durable_copy(source_log, copy_target); !r) state.SkipWithError(r.error().text().c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log_size));
}

// Wall-clock time: most of a flushed write is waiting for the disk.
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_RoundTripUnwritten)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_DurableCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* dir = std::getenv("QV_BENCH_DIR");
    work_dir = dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "qv-bench-model";
    std::filesystem::create_directories(work_dir);
    source_log = u16_path(work_dir / "unins000.dat");
    patched_log = u16_path(work_dir / "patched.dat");
    copy_target = u16_path(work_dir / "copy.dat");
    {
        // The enclosing block frees the records before the benchmarks start, so they don't occupy
        // memory during the measurements. 64ull << 20 is 67108864 bytes of record stream.
        UninstallLog log = generate_log(64ull << 20);
        if (auto r = write_uninstall_log(source_log, log.header, log.recs); !r) {
            std::fprintf(stderr, "cannot write the log: %s\n", r.error().text().c_str());
            return 1;
        }
        // Taken from the disk because the file also holds the header and the block heads, which
        // the requested size leaves out.
        log_size = std::filesystem::file_size(work_dir / "unins000.dat");
        std::fprintf(stderr, "generated log: %llu bytes, %zu records\n", static_cast<unsigned long long>(log_size),
                     log.recs.size());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the directory with everything in it, also when QV_BENCH_DIR named it.
    std::filesystem::remove_all(work_dir);
    return 0;
}
