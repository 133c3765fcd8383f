#!/usr/bin/env bash
# Runs the 64-bit kill test program in a 64-bit Wine prefix of its own, with
# a copy of that prefix's own 64-bit notepad.exe standing in for a 64-bit
# application.
#
#   kill_64bit.sh --test kill_64bit_win_tests.exe --wine DIR --work DIR
#
# --wine: the build tree's Wine folder; its 64-bit template prefix (made once,
#   about 25 s and 1.3 GB, shared with the installer round trip) is copied;
# --work: emptied and used for this run (scratch HOME, prefix).
set -uo pipefail
source "$(dirname "$0")/../wine/test_prefix.sh"
parse_options kill_64bit.sh --test=test_exe --wine=wine_dir --work=work -- "$@"
fresh_test_prefix fresh64

# Seen from the Unix side, the prefix's system32 holds the 64-bit programs
# (a 32-bit program there would be shown syswow64 instead).
cp "$WINEPREFIX/drive_c/windows/system32/notepad.exe" "$work/app64.exe" || exit 1
work_win="Z:$work"
export QV_EXE64="${work_win//\//\\}\\app64.exe"

boot_test_prefix
wine "$test_exe"
