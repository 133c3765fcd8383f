#!/usr/bin/env bash
# A sample update under Wine, as the installer would start it: generates an
# application folder (old installation, "tools", unins000.dat/.exe, the new
# version in "_" and a unins000.dat whose paths point into "_"), runs
#   quorvane-updater.exe "<folder>\Quorvane.exe" false
# and prints the log, the folder before and after, and the rebased log.
#   scripts/sample-update.sh [UPDATER_EXE]    (default dist/quorvane-updater.exe)
# QV_BUILD_DIR picks the Windows build tree (default build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
exe=$(cd "$(dirname "${1:-dist/quorvane-updater.exe}")" && pwd)/$(basename "${1:-dist/quorvane-updater.exe}")
build=${QV_BUILD_DIR:-build/windows}
[ -f "$build/build.ninja" ] || cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" --target make_sample_app ui_driver >/dev/null

export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$root/$build/wine/prefix}"
tests/wine/prefix.sh "$(dirname "$WINEPREFIX")" ensure

work=$root/build/sample-update
rm -rf "$work"
mkdir -p "$work"
app_unix=$work/Quorvane
app=$(winepath -w "$app_unix" 2>/dev/null)
wine "$build/tests/update/make_sample_app.exe" "$app"

count() { find "$1" -type f | wc -l; }
echo
echo "== sample application folder $app"
echo "   old installation and kept files: $(( $(count "$app_unix") - $(count "$app_unix/_") )) files; update folder \"_\": $(count "$app_unix/_") files"
echo "   unins000.dat before:"
wine "$exe" --parse "$app\\unins000.dat" 2>&1 | sed 's/^/     /'

temp_unix=$(winepath -u "$(wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
before=$(ls "$temp_unix"/quorvane-updater-*.log 2>/dev/null || true)

# A failure report (or a retry prompt) would wait for someone to answer it:
# answer whatever comes, so the run always ends, and show what was asked.
boxes=$work/boxes.txt
wine "$build/tests/tools/ui_driver/ui_driver.exe" answer --buttons cancel,ok --timeout-ms 600000 --out "$(winepath -w "$boxes")" >/dev/null 2>&1 &
answerer=$!

echo
echo "\$ wine dist/quorvane-updater.exe \"$app\\Quorvane.exe\" false"
set +e
start=$(date +%s.%N)
wine "$exe" "$app\\Quorvane.exe" false
code=$?
end=$(date +%s.%N)
set -e
kill "$answerer" 2>/dev/null || true
wait "$answerer" 2>/dev/null || true
echo "exit code $code after $(printf '%.2f' "$(echo "$end - $start" | bc)") s"
if [ -s "$boxes" ]; then
  echo "== boxes shown"
  cat "$boxes"
fi

log=$(comm -13 <(echo "$before" | sort) <(ls "$temp_unix"/quorvane-updater-*.log 2>/dev/null | sort) | tail -n 1)
echo
echo "== log $(winepath -w "$log" 2>/dev/null)"
cat "$log"

echo
echo "== application folder after the update: $(count "$app_unix") files, update folder present: $([ -e "$app_unix/_" ] && echo yes || echo no)"
(cd "$app_unix" && find . -maxdepth 1 | sort | sed 's/^/   /')
echo "   unins000.dat after:"
wine "$exe" --parse "$app\\unins000.dat" 2>&1 | sed 's/^/     /'
exit "$code"
