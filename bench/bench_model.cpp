// CRC-32 against zlib's, and the round trip of a 64 MiB log against a plain
// copy of the same file, in one run so the ratios compare like with like.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "generated_log.h"
#include "base/text.h"
#include "model/crc32.h"
#include "round_trip.h"

namespace {

std::vector<std::uint8_t> crc_input(std::size_t n) {
    std::vector<std::uint8_t> b(n);
    std::uint32_t x = 12345;
    for (auto& v : b) v = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
    return b;
}

void BM_Crc32(benchmark::State& state) {
    auto data = crc_input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(crc32(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Crc32Zlib(benchmark::State& state) {
    auto data = crc_input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(::crc32(0, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Crc32)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc32Zlib)->Arg(4096)->Arg(1 << 20);

std::filesystem::path work_dir;
std::u16string source_log, target_log, copy_target;
std::uint64_t log_size = 0;

std::u16string u16_path(const std::filesystem::path& p) { return *utf8_to_utf16(p.string()); }

void BM_RoundTrip(benchmark::State& state) {
    for (auto _ : state)
        if (auto r = round_trip(source_log, target_log, state.range(0) != 0); !r) state.SkipWithError(r.error().text().c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log_size));
}

void BM_RoundTripUnsynced(benchmark::State& state) {
    for (auto _ : state)
        if (auto r = round_trip_unsynced(source_log, target_log); !r) state.SkipWithError(r.error().text().c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log_size));
}

void BM_Copy(benchmark::State& state) {
    CopyKind kind = state.range(0) != 0 ? CopyKind::Atomic : CopyKind::Plain;
    for (auto _ : state)
        if (auto r = copy_file(source_log, copy_target, kind, state.range(1) != 0); !r)
            state.SkipWithError(r.error().text().c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log_size));
}

// Round trip: in_place 1 = rebase in place, 0 = rebase a copy of the list.
// Copy: atomic 1 = through a temporary file and a rename, as the log is
// written; fsync 1 = flushed to the disk (with its folder, if atomic).
// Wall-clock time: most of a flushed write is waiting for the disk.
BENCHMARK(BM_RoundTrip)->ArgName("in_place")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_RoundTripUnsynced)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_Copy)
    ->ArgNames({"atomic", "fsync"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* dir = std::getenv("QV_BENCH_DIR");
    work_dir = dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "qv-bench-model";
    std::filesystem::create_directories(work_dir);
    source_log = u16_path(work_dir / "unins000.dat");
    target_log = u16_path(work_dir / "rebased.dat");
    copy_target = u16_path(work_dir / "copy.dat");
    {
        UninstallLog log = generate_log(64ull << 20);
        if (auto r = write_uninstall_log(source_log, log.header, log.recs); !r) {
            std::fprintf(stderr, "cannot write the log: %s\n", r.error().text().c_str());
            return 1;
        }
        log_size = std::filesystem::file_size(work_dir / "unins000.dat");
        std::fprintf(stderr, "generated log: %llu bytes, %zu records\n", static_cast<unsigned long long>(log_size),
                     log.recs.size());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(work_dir);
    return 0;
}
