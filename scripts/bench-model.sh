#!/usr/bin/env bash
# Benchmarks of the uninstall log model, with the ratios its goals are about:
#   CRC-32 throughput / zlib's crc32                          (goal >= 0.8)
#   round trip of a 64 MiB log / the plain rewrite of it,
#     each in a fresh process, as the updater runs            (goal <= 1.25)
#   peak memory of a round trip, 64 and 256 MiB logs          (goal < 8 MiB, flat)
# The round trip is what the updater does: one pass that reads, verifies and
# rebases each record into the temporary file, the header last, then the
# flush to the disk and the replace. The plain rewrite (bench/plain_rewrite.cpp,
# the yardstick) does the same work in the plainest way, the whole log in
# memory; the script checks that both give the same bytes. For scale it also
# times a copy that goes through a temporary file, is flushed and renamed.
#   scripts/bench-model.sh [REPETITIONS] [extra Google Benchmark flags]
# BUILD is build/bench (the preset's folder) unless QV_BENCH_BUILD names another;
# the logs go to BUILD/bench-files (QV_BENCH_DIR overrides).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"  # the presets are found from the source folder
reps=${1:-9}
shift || true
build=${QV_BENCH_BUILD:-$root/build/bench}
work=${QV_BENCH_DIR:-$build/bench-files}

quiet() { "$@" >"$build/bench-script.out" 2>&1 || { cat "$build/bench-script.out" >&2; exit 1; }; }
mkdir -p "$build"
quiet cmake --preset bench -B "$build"
quiet cmake --build "$build" -j4 --target bench_model model_bench_tool plain_rewrite
rm -rf "$work"
mkdir -p "$work"
tool=$build/bench/model_bench_tool
plain=$build/bench/plain_rewrite

# In one process (Google Benchmark): repetitions in random order, so that a
# slow spell of the disk or of a busy machine falls on all variants alike;
# the ratios are of the medians.
csv="$build/bench_model.csv"
QV_BENCH_DIR="$work/gbench" "$build/bench/bench_model" --benchmark_out="$csv" --benchmark_out_format=csv \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true "$@" >/dev/null
# name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
awk -F, '
  /^"BM_/ {
    gsub(/"/, "", $1); name = $1; sub(/\/min_time:[0-9.]+/, "", name); sub(/\/real_time/, "", name)
    if (name !~ /_median$/) next
    sub(/_median$/, "", name); real[name] = $3; cpu[name] = $4; bps[name] = $6
  }
  END {
    c4 = bps["BM_Crc32/4096"] / bps["BM_Crc32Zlib/4096"]; c1 = bps["BM_Crc32/1048576"] / bps["BM_Crc32Zlib/1048576"]
    printf "CRC-32 / zlib crc32:            4 KiB %.2fx, 1 MiB %.2fx  (goal >= 0.8: %s)\n", c4, c1,
      (c4 >= 0.8 && c1 >= 0.8) ? "met" : "NOT met"
    printf "in one process, medians of 5:   round trip %.0f ms (CPU %.0f), its pass without writing %.0f ms, copy %.0f ms (CPU %.0f)\n",
      real["BM_RoundTrip"], cpu["BM_RoundTrip"], real["BM_RoundTripUnwritten"], real["BM_DurableCopy"], cpu["BM_DurableCopy"]
    printf "  round trip / copy: %.2fx\n", real["BM_RoundTrip"] / real["BM_DurableCopy"]
  }' "$csv"

now_ns() { date +%s%N; }
# Wall time of one process, in microseconds; its peak memory (KiB) to $peak.
timed() {
  local t0 t1
  t0=$(now_ns)
  peak=$("$@")
  t1=$(now_ns)
  echo $(( (t1 - t0) / 1000 ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

log=$work/unins000.dat
quiet "$tool" generate "$log" 64
size=$(stat -c %s "$log")
: >"$work/rt" ; : >"$work/pl" ; : >"$work/cp" ; : >"$work/cpu"
for i in $(seq 1 "$reps"); do
  # Not timed: each rewrite starts from the same log.
  cp "$log" "$work/patched.dat"
  cp "$log" "$work/plain.dat"
  sync -f "$work"
  # Alternate which goes first, so neither always follows the other's writeback.
  if [ $((i % 2)) -eq 0 ]; then
    timed "$tool" round-trip "$work/patched.dat" >>"$work/rt"
    timed "$plain" "$work/plain.dat" >>"$work/pl"
  else
    timed "$plain" "$work/plain.dat" >>"$work/pl"
    timed "$tool" round-trip "$work/patched.dat" >>"$work/rt"
  fi
  cmp -s "$work/patched.dat" "$work/plain.dat" || { echo "the round trip and the plain rewrite differ" >&2; exit 1; }
  timed "$tool" copy "$log" "$work/copy.dat" >>"$work/cp"
  timed "$tool" unwritten "$log" >>"$work/cpu"
done
cmp -s "$log" "$work/patched.dat" && { echo "the round trip changed nothing" >&2; exit 1; }
rt=$(median <"$work/rt"); pl=$(median <"$work/pl"); cp_=$(median <"$work/cp"); cpu=$(median <"$work/cpu")
awk -v rt="$rt" -v pl="$pl" -v cp="$cp_" -v cpu="$cpu" -v n="$reps" -v s="$size" 'BEGIN {
  printf "fresh processes, %.1f MiB log, medians of %d interleaved runs (same output, checked):\n", s / 1048576, n
  printf "  round trip %.0f ms, plain rewrite %.0f ms, the pass without writing %.0f ms, copy of the same durability %.0f ms\n", rt / 1000, pl / 1000, cpu / 1000, cp / 1000
  printf "  round trip / plain rewrite: %.2fx  (goal <= 1.25: %s)\n", rt / pl, rt / pl <= 1.25 ? "met" : "NOT met"
  printf "  round trip / copy: %.2fx, plain rewrite / copy: %.2fx\n", rt / cp, pl / cp
}'

for mib in 64 256; do
  big=$work/peak-$mib.dat
  quiet "$tool" generate "$big" "$mib"
  big_size=$(stat -c %s "$big")
  kib=$("$tool" round-trip "$big")
  awk -v k="$kib" -v s="$big_size" 'BEGIN {
    printf "peak memory of a round trip, %.0f MiB log: %.1f MiB  (goal < 8 MiB: %s)\n", s / 1048576, k / 1024, k < 8192 ? "met" : "NOT met" }'
  plain_kib=$("$plain" "$big")
  awk -v k="$plain_kib" 'BEGIN { printf "  the plain rewrite of it: %.1f MiB\n", k / 1024 }'
  rm -f "$big"
done
rm -rf "$work"
