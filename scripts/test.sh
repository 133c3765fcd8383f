#!/usr/bin/env bash
# Every test, from nothing: installs what is missing, builds the native and the
# Windows trees, runs both suites (the Windows one under Wine in a fresh
# throwaway prefix), the xd-bridge checks and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
start=$(date +%s)

bash scripts/setup-machine.sh

echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

echo "== Windows build and tests under Wine"
# A second configuration for another product, given only its name, executable
# and helper, of which only the updater is built, as shipped and with the
# tests' short waits (about 20 s); the Windows suite runs it end to end
# (tests/ui: renamed_*).
renamed=build/windows-tallyfox
cmake --preset windows -B "$renamed" -DQV_PRODUCT_NAME="Tallyfox Ledger" \
  -DQV_PRODUCT_EXECUTABLE=TallyfoxLedger.exe '-DQV_HELPER_EXECUTABLES=sync\tfsync.exe' >/dev/null
cmake --build "$renamed" --target quorvane-updater quorvane-updater-quick-waits -j "$jobs"
cmake --preset windows -DQV_RENAMED_BUILD="$root/$renamed" >/dev/null
cmake --build --preset windows -j "$jobs"
wine_dir=build/windows/wine
tests/wine/prefix.sh "$wine_dir" stop
rm -rf "$wine_dir/prefix"   # a fresh prefix for every run; the template stays
tests/wine/prefix.sh "$wine_dir" start
trap 'tests/wine/prefix.sh "$root/$wine_dir" stop' EXIT
ctest --preset windows -j "$jobs"

echo "== xd-bridge"
bash xd-bridge/tests/run.sh build/xd-bridge

if [ -x scripts/fuzz.sh ] || [ -f scripts/fuzz.sh ]; then
  echo "== fuzzing (short run)"
  bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-15}"
fi

echo "== all tests passed in $(( $(date +%s) - start )) s"
