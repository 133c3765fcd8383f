#!/usr/bin/env bash
# Builds the shipped program into dist/ and runs it under Wine: the version
# request, then a sample update of a generated application folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-machine.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target quorvane-updater
cmake --install build/windows --prefix dist >/dev/null
echo "Built dist/quorvane-updater.exe ($(stat -c %s dist/quorvane-updater.exe) bytes)"

export WINEDEBUG=-all WINEPREFIX="$PWD/build/windows/wine/prefix"
tests/wine/prefix.sh build/windows/wine ensure
echo "\$ wine dist/quorvane-updater.exe -v"
wine dist/quorvane-updater.exe -v 2>&1 | cat

if [ -f scripts/sample-update.sh ]; then
  bash scripts/sample-update.sh dist/quorvane-updater.exe
fi
