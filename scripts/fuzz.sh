#!/usr/bin/env bash
# Fuzz the uninstall log model with libFuzzer.
#   scripts/fuzz.sh [SECONDS] [TARGET]
# SECONDS per target (default 20; hours work the same way), TARGET one of
# fuzz_uninstall_log, fuzz_rec_strings (default: both, one after the other).
# Corpora grow in BUILD/corpus/<target> from run to run; a crash, a hang
# (-timeout) or an out-of-memory (-rss_limit_mb) leaves its input in
# BUILD/artifacts/ and makes the script exit non-zero.
# BUILD is build/fuzz (the preset's folder) unless QV_FUZZ_BUILD names another.
set -euo pipefail
seconds=${1:-20}
only=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_FUZZ_BUILD:-$root/build/fuzz}
targets=(fuzz_uninstall_log fuzz_rec_strings)
if [ -n "$only" ]; then
  case " ${targets[*]} " in *" $only "*) targets=("$only") ;; *) echo "unknown target: $only" >&2; exit 2 ;; esac
fi

quiet() { "$@" >"$build/fuzz-script.out" 2>&1 || { cat "$build/fuzz-script.out" >&2; exit 1; }; }
mkdir -p "$build"
quiet cmake --preset fuzz -B "$build"
quiet cmake --build "$build" -j4 --target "${targets[@]}" fuzz_seeds

mkdir -p "$build/corpus/fuzz_uninstall_log" "$build/corpus/fuzz_rec_strings" "$build/artifacts"
"$build/fuzz/fuzz_seeds" "$build/corpus/fuzz_uninstall_log" "$build/corpus/fuzz_rec_strings" \
  "$root"/tests/data/unins/*.dat

status=0
for t in "${targets[@]}"; do
  log="$build/$t.log"
  echo "== $t for ${seconds}s"
  if "$build/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
       "$build/corpus/$t" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
    tail -n 40 "$log" >&2
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$t: $result, ${execs:-?} executions, corpus $(ls "$build/corpus/$t" | wc -l) inputs (log: $log)"
done
exit $status
