#!/usr/bin/env bash
# Runs the system-folder test program in a Wine prefix of its own, where it
# points the shipped updater at the system's and the user's folders and at a
# drive root. Should the updater ever fail to refuse them, only this prefix
# and this run's scratch folders can suffer: the prefix is a fresh copy of
# the template (whose profile folders are real folders, not links to a home
# folder), HOME is a scratch folder, and drive X: is a scratch folder too.
#
#   system_folders_e2e.sh --test system_folders_e2e_tests.exe --wine DIR --work DIR
#
# --wine: the build tree's Wine folder (its template prefix is copied);
# --work: emptied and used for this run.
set -uo pipefail
source "$(dirname "$0")/../wine/test_prefix.sh"
parse_options system_folders_e2e.sh --test=test_exe --wine=wine_dir --work=work -- "$@"
fresh_test_prefix fresh
mkdir -p "$work/drive-x" || exit 1
echo "the scratch drive of system_folders_e2e.sh" > "$work/drive-x/qv-scratch-drive.txt"
ln -s "$work/drive-x" "$WINEPREFIX/dosdevices/x:" || exit 1
work_win="Z:$work"
export QV_SCRATCH="${work_win//\//\\}"

boot_test_prefix
wine "$test_exe"
rc=$?
# Kept for a look when it failed; 600 MB that the next run replaces otherwise.
[ $rc -eq 0 ] && { end_test_prefix; rm -rf "$work/prefix"; }
exit $rc
