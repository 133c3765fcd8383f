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

while [ $# -gt 0 ]; do
  case "$1" in
    --test) test_exe=$2 ;;
    --wine) wine_dir=$2 ;;
    --work) work=$2 ;;
    *) echo "system_folders_e2e.sh: unknown argument $1" >&2; exit 2 ;;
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

rm -rf "$work" && mkdir -p "$work/home" || exit 1
work=$(cd "$work" && pwd)
export HOME="$work/home"
bash "$(dirname "$0")/../wine/prefix.sh" "$wine_dir" fresh "$work/prefix" >/dev/null || { echo "no prefix"; exit 1; }
export WINEPREFIX="$work/prefix"
# No link of this prefix may lead out of it (Wine makes a few more than the
# profile's folders, such as AppData's Templates): real folders instead.
find "$WINEPREFIX/drive_c" -type l -print0 | while IFS= read -r -d '' link; do
  rm -f "$link" && mkdir -p "$link"
done
if [ -n "$(find "$WINEPREFIX/drive_c" -type l)" ]; then echo "links left in $WINEPREFIX"; exit 1; fi
mkdir -p "$work/drive-x" || exit 1
echo "the scratch drive of system_folders_e2e.sh" > "$work/drive-x/qv-scratch-drive.txt"
ln -s "$work/drive-x" "$WINEPREFIX/dosdevices/x:" || exit 1
work_win="Z:$work"
export QV_SCRATCH="${work_win//\//\\}"

wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
wine "$test_exe"
rc=$?
# Kept for a look when it failed; 600 MB that the next run replaces otherwise.
[ $rc -eq 0 ] && { cleanup; rm -rf "$work/prefix"; }
exit $rc
