#!/usr/bin/env bash
# The compile-time stops of packaging/updater.isi, with the real ISCC 6.4.1
# under Wine, on an integrator's own script (brindle_notes.iss: a product
# whose name is not its executable's, BrindleNotes.exe):
#   - without PayloadDir the compile stops and names PayloadDir;
#   - without MainExe the payload has no "Brindle Notes.exe": the compile
#     stops and names MainExe;
#   - a payload with a top-level "tools" that the script does not route to
#     {app}\tools (no ToolsRouted): the compile stops and says how to fix it;
#   - the good script (MainExe, ToolsRouted, a PayloadDir relative to the
#     script's folder) compiles, with event functions of its own beside the
#     include's.
#
#   compile_checks.sh --standin EXE --updater EXE --innosetup DIR --wine DIR --work DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/round_trip_lib.sh"
mode=32
parse_options compile_checks.sh --standin=standin --updater=updater --innosetup=innosetup --wine=wine_dir \
  --work=work -- "$@"
script=$here/brindle_notes.iss
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null' EXIT

rm -rf "$work"
mkdir -p "$work/payload/tools" "$work/out"
ensure_innosetup
fresh_prefix "$work/prefix" || die "make a prefix"
export WINEPREFIX="$work/prefix"
cp "$standin" "$work/payload/BrindleNotes.exe"
echo "tools of 1.0.0" > "$work/payload/tools/readme.txt"
payload_win=$(winpath "$work/payload")

# ISCC runs in a folder deep enough that a path relative to the script's
# folder names nothing from there.
elsewhere=$work/elsewhere/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p
mkdir -p "$elsewhere"
brindle() { # brindle NAME DEFINES...: ISCC's exit code; its output in $work/NAME.txt
  local name=$1; shift
  (cd "$elsewhere" && wine "$iscc" /Q "/O$(winpath "$work/out")" "/F$name" "/DUpdaterExe=$(winpath "$updater")" "$@" \
    "$(winpath "$script")") > "$work/$name.txt" 2>&1
}
says() { grep -q -F -e "$2" "$work/$1.txt" || { sed 's/^/    | /' "$work/$1.txt"; return 1; }; }

brindle no-payload-dir /DMainExe=BrindleNotes.exe /DToolsRouted; rc=$?
check "without PayloadDir the compile stops (ISCC exit $rc)" [ $rc = 2 ]
check "and the message names PayloadDir" says no-payload-dir "Define PayloadDir for updater.isi"

brindle no-main-exe "/DPayloadDir=$payload_win" /DToolsRouted; rc=$?
check "without MainExe the compile stops (ISCC exit $rc)" [ $rc = 2 ]
check "and the message names the missing Brindle Notes.exe and the define MainExe" \
  says no-main-exe "The payload folder $payload_win has no Brindle Notes.exe, the main executable that the updater is started with: define MainExe as its file name"

brindle tools-not-routed "/DPayloadDir=$payload_win" /DMainExe=BrindleNotes.exe; rc=$?
check "with a \"tools\" the script does not route the compile stops (ISCC exit $rc)" [ $rc = 2 ]
check "and the message says how to route it" \
  says tools-not-routed "holds a top-level \"tools\" folder, which must go to {app}\\tools, never through the update folder: give the payload entry Excludes: \"\\tools\""
check "and names ToolsRouted" says tools-not-routed "#define ToolsRouted before the #include"

relative=$(python3 -c 'import os, sys; print(os.path.relpath(sys.argv[1], sys.argv[2]).replace("/", "\\"))' \
  "$work/payload" "$here")
check "the relative PayloadDir names nothing from ISCC's own folder" test ! -e "$elsewhere/${relative//\\//}"
brindle good "/DPayloadDir=$relative" /DMainExe=BrindleNotes.exe /DToolsRouted; rc=$?
check "the good script compiles, with PayloadDir=$relative (ISCC exit $rc)" [ $rc = 0 ]
[ $rc = 0 ] || sed 's/^/    | /' "$work/good.txt"
check "and ISCC wrote its Setup" test -s "$work/out/good.exe"

echo "compile checks: $failures failure(s)"
[ $failures = 0 ] || exit 1
wineserver -k 2>/dev/null; wineserver -w
rm -rf "$work/prefix"
