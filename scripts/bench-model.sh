#!/usr/bin/env bash
# Benchmarks of the uninstall log model, with the ratios the targets are about:
#   CRC-32 throughput / zlib's crc32                      (target >= 0.8)
#   round trip of a 64 MiB log / plain copy of that file  (target <= 1.5)
#   peak memory of one round trip / log size              (target <= 2.5)
#   scripts/bench-model.sh [extra Google Benchmark flags]
# BUILD is build/bench (the preset's folder) unless QV_BENCH_BUILD names another;
# the 64 MiB files go to BUILD/bench-files (QV_BENCH_DIR overrides).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
work=${QV_BENCH_DIR:-$build/bench-files}

quiet() { "$@" >"$build/bench-script.out" 2>&1 || { cat "$build/bench-script.out" >&2; exit 1; }; }
mkdir -p "$build"
quiet cmake --preset bench -B "$build"
quiet cmake --build "$build" --target bench_model model_bench_tool
mkdir -p "$work"

csv="$build/bench_model.csv"
QV_BENCH_DIR="$work/run" "$build/bench/bench_model" --benchmark_out="$csv" --benchmark_out_format=csv "$@"

# name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
awk -F, '
  /^"BM_/ { gsub(/"/, "", $1); real[$1] = $3; bps[$1] = $6 }
  END {
    printf "\nCRC-32 / zlib crc32:   4 KiB %.2fx   1 MiB %.2fx\n",
      bps["BM_Crc32/4096"] / bps["BM_Crc32Zlib/4096"], bps["BM_Crc32/1048576"] / bps["BM_Crc32Zlib/1048576"]
    rt = "BM_RoundTrip/in_place:1/min_time:2.000/real_time"
    rc = "BM_RoundTrip/in_place:0/min_time:2.000/real_time"
    cs = "BM_PlainCopy/fsync:1/min_time:2.000/real_time"
    cn = "BM_PlainCopy/fsync:0/min_time:2.000/real_time"
    printf "round trip / copy with fsync:     %.2fx (rebasing a copy of the list: %.2fx)\n", real[rt] / real[cs], real[rc] / real[cs]
    printf "round trip / copy without fsync:  %.2fx\n", real[rt] / real[cn]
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
