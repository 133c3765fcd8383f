#!/usr/bin/env bash
# Runs the system-folder test program in a Wine prefix of its own, where it
# points the shipped updater and its folder check at the system's and the
# user's folders, by every name Wine gives them, and at a drive root. Should
# the updater ever fail to refuse them, only this prefix and this run's
# scratch folders can suffer: the prefix is a fresh copy of the template,
# HOME is a scratch folder, and drives X: and P: lead into the run's folder.
#
# As Wine makes them in a new prefix, the profile's Documents and Desktop are
# links into the home (here the scratch one, checked before the run): the
# same folders by their Unix names. P: maps the profile to a drive letter.
# Two installations hold Unix links into a scratch folder, for the check's
# refusal of links.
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
link_shell_folders_into_home || exit 1
profile=$(profile_folder) || exit 1
ln -s "$profile" "$WINEPREFIX/dosdevices/p:" || exit 1

# The targets of the planted links, and the installations that hold them.
mkdir -p "$work/link-target/inner" "$WINEPREFIX/drive_c/linked-update/app" "$WINEPREFIX/drive_c/linked-log/app" \
  "$WINEPREFIX/drive_c/linked-record/app" || exit 1
echo "outside" > "$work/link-target/inner/keep.txt"
echo "outside" > "$work/link-target/file.txt"
ln -s "$work/link-target/inner" "$WINEPREFIX/drive_c/linked-update/app/_" || exit 1
ln -s "$work/link-target/file.txt" "$WINEPREFIX/drive_c/linked-log/app/unins000.dat" || exit 1
ln -s "$work/link-target/file.txt" "$WINEPREFIX/drive_c/linked-record/app/unins-owner.txt" || exit 1

work_win="Z:$work"
export QV_SCRATCH="${work_win//\//\\}"

boot_test_prefix
wine "$test_exe"
rc=$?
for f in "$work/link-target/inner/keep.txt" "$work/link-target/file.txt"; do
  [ "$(cat "$f" 2>/dev/null)" = outside ] || { echo "the link's target $f was touched"; rc=1; }
done
# Kept for a look when it failed; 600 MB that the next run replaces otherwise.
[ $rc -eq 0 ] && { end_test_prefix; rm -rf "$work/prefix"; }
exit $rc
