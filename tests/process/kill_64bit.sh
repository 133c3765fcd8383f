#!/usr/bin/env bash
# Runs the 64-bit kill test program in a 64-bit Wine prefix of its own, with
# a copy of that prefix's own 64-bit notepad.exe standing in for a 64-bit
# application.
#
#   kill_64bit.sh --test kill_64bit_win_tests.exe --wine DIR --work DIR
#
# --wine: the build tree's Wine folder; its 64-bit template prefix (made once,
#   about 25 s and 1.3 GB, shared with the installer round trip) is copied;
# --work: emptied and used for this run.
set -uo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --test) test_exe=$2 ;;
    --wine) wine_dir=$2 ;;
    --work) work=$2 ;;
    *) echo "kill_64bit.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEARCH WINEPREFIX

cleanup() {
  if [ -d "$work/prefix" ]; then
    WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
    WINEPREFIX="$work/prefix" wineserver -w 2>/dev/null
  fi
}
trap cleanup EXIT

rm -rf "$work" && mkdir -p "$work"
bash "$(dirname "$0")/../wine/prefix.sh" "$wine_dir" fresh64 "$work/prefix" >/dev/null \
  || { echo "no 64-bit prefix"; exit 1; }
export WINEPREFIX="$work/prefix"

# Seen from the Unix side, the prefix's system32 holds the 64-bit programs
# (a 32-bit program there would be shown syswow64 instead).
cp "$WINEPREFIX/drive_c/windows/system32/notepad.exe" "$work/app64.exe" || exit 1
work_win="Z:$(cd "$work" && pwd)"
export QV_EXE64="${work_win//\//\\}\\app64.exe"

wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
wine "$test_exe"
