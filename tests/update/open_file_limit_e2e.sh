#!/usr/bin/env bash
# Runs the open-file-limit test program in a Wine prefix of its own whose
# wineserver starts with an open-file limit of 1024: a Wine process can then
# hold about 808 files open, fewer than the test's old installation has. (The
# limit of the server counts for every process of the prefix; the shared
# prefix of the other tests keeps the machine's.)
#
#   open_file_limit_e2e.sh --test open_file_limit_e2e_tests.exe --wine DIR --work DIR
#
# --wine: the build tree's Wine folder (its template prefix is copied);
# --work: emptied and used for this run.
set -uo pipefail
source "$(dirname "$0")/../wine/test_prefix.sh"
parse_options open_file_limit_e2e.sh --test=test_exe --wine=wine_dir --work=work -- "$@"
fresh_test_prefix fresh
ulimit -n 1024 || exit 1
export QV_OPEN_FILE_LIMIT=1024
boot_test_prefix
wine "$test_exe"
rc=$?
[ $rc -eq 0 ] && { end_test_prefix; rm -rf "$work/prefix"; }
exit $rc
