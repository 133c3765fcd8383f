#!/usr/bin/env bash
# The cross build's test emulator: runs a Windows program in the build tree's
# Wine prefix.   run.sh WINE_DIR PROGRAM.exe [ARGS...]
set -euo pipefail
wine_dir=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$wine_dir/prefix/.ready" ] || "$here/prefix.sh" "$wine_dir" ensure
export WINEDEBUG=-all WINEPREFIX="$(cd "$wine_dir/prefix" && pwd)"
# The prefix's scratch home (see prefix.sh): nothing a test does reaches the real one.
export HOME="$(cd "$wine_dir" && pwd)/home"
mkdir -p "$HOME"
# Services started on demand would inherit our output and keep whoever reads
# it waiting: make sure they run, detached, before the program starts.
wineboot </dev/null >/dev/null 2>&1 || true
exec wine "$@"
