#!/usr/bin/env bash
# Benchmarks of the uninstall log model, with the ratios the targets are about:
#   CRC-32 throughput / zlib's crc32                      (target >= 0.8)
#   round trip of a 64 MiB log / copy of that file        (target <= 1.5)
#     (the copy both flushed and not, both over the target and through a
#     temporary file and a rename as the log's write goes)
#   peak memory of one round trip / log size              (target <= 2.5)
#   scripts/bench-model.sh [extra Google Benchmark flags]
# BUILD is build/bench (the preset's folder) unless QV_BENCH_BUILD names another;
# the 64 MiB files go to BUILD/bench-files (QV_BENCH_DIR overrides).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"  # the presets are found from the source folder
build=${QV_BENCH_BUILD:-$root/build/bench}
work=${QV_BENCH_DIR:-$build/bench-files}

quiet() { "$@" >"$build/bench-script.out" 2>&1 || { cat "$build/bench-script.out" >&2; exit 1; }; }
mkdir -p "$build"
quiet cmake --preset bench -B "$build"
quiet cmake --build "$build" --target bench_model model_bench_tool
mkdir -p "$work"

csv="$build/bench_model.csv"
# Repetitions in random order, so that a slow spell of the disk or of a busy
# machine falls on all variants alike; the ratios are of the medians.
QV_BENCH_DIR="$work/run" "$build/bench/bench_model" --benchmark_out="$csv" --benchmark_out_format=csv \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true "$@"

# name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
awk -F, '
  /^"BM_/ {
    gsub(/"/, "", $1); name = $1; sub(/\/min_time:[0-9.]+/, "", name); sub(/\/real_time/, "", name)
    if (name ~ /_(mean|stddev|cv)$/) next
    agg = sub(/_median$/, "", name)
    if (agg || !(name in median)) { real[name] = $3; cpu[name] = $4; bps[name] = $6 }
    if (agg) median[name] = 1
  }
  END {
    printf "\nCRC-32 / zlib crc32:   4 KiB %.2fx   1 MiB %.2fx\n",
      bps["BM_Crc32/4096"] / bps["BM_Crc32Zlib/4096"], bps["BM_Crc32/1048576"] / bps["BM_Crc32Zlib/1048576"]
    rt = "BM_RoundTrip/in_place:1"; rc = "BM_RoundTrip/in_place:0"; ru = "BM_RoundTripUnsynced"
    as = "BM_Copy/atomic:1/fsync:1"; an = "BM_Copy/atomic:1/fsync:0"
    ps = "BM_Copy/atomic:0/fsync:1"; pn = "BM_Copy/atomic:0/fsync:0"
    printf "wall-clock ms (median): round trip %.0f (rebasing a copy %.0f, unsynced %.0f)\n", real[rt], real[rc], real[ru]
    printf "  copy: atomic+fsync %.0f, atomic %.0f, plain+fsync %.0f, plain %.0f\n", real[as], real[an], real[ps], real[pn]
    printf "round trip / copy, both flushed, both atomic:         %.2fx (rebasing a copy of the list: %.2fx)\n", real[rt] / real[as], real[rc] / real[as]
    printf "round trip / copy, both flushed, copy written over:   %.2fx\n", real[rt] / real[ps]
    printf "round trip / copy, neither flushed, both atomic:      %.2fx\n", real[ru] / real[an]
    printf "round trip / copy, neither flushed, copy written over: %.2fx\n", real[ru] / real[pn]
    printf "CPU ms: round trip %.0f, atomic copy with fsync %.0f\n", cpu[rt], cpu[as]
  }' "$csv"

log="$work/unins000.dat"
"$build/bench/model_bench_tool" generate "$log" 64
size=$(stat -c %s "$log")
for variant in in-place copying; do
  extra=(); [ "$variant" = copying ] && extra=(copying)
  peak_kib=$(/usr/bin/time -f %M "$build/bench/model_bench_tool" round-trip "$log" "$work/out.dat" "${extra[@]}" 2>&1 >/dev/null | tail -n 1)
  awk -v k="$peak_kib" -v s="$size" -v v="$variant" \
    'BEGIN { printf "peak memory, rebase %-9s %d MiB for a %.1f MiB log: %.2fx\n", v ":", k / 1024, s / 1048576, k * 1024 / s }'
done
rm -rf "$work"
