#!/usr/bin/env bash
# The file-level update of generated installations under Wine, next to Wine's
# own tools doing the same work on the same tree in the same run: cmd's
# "rd /s /q" of every old top-level folder, "del" of every old top-level file
# and "move" of every new entry, then "rd /s /q" of the update folder.
#   scripts/bench-update.sh [FILES...]     (default: 5000 10000 19500)
# FILES is the number of files of each version (old and new alike). Each size
# is run REPEATS times (default 3), the updater and the baseline interleaved,
# and the medians are printed. The open-file limit of the machine bounds what
# Wine can hold open at once (the updater holds every old file): 20000 here.
# QV_BUILD_DIR picks the Windows build tree (default build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sizes=${*:-5000 10000 19500}
repeats=${REPEATS:-3}
build=${QV_BUILD_DIR:-build/windows}
[ -f "$build/build.ninja" ] || cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" --target quorvane-updater make_sample_app >/dev/null
exe=$root/$build/src/main/quorvane-updater.exe

work=$root/build/bench-update
rm -rf "$work"
mkdir -p "$work/template" "$work/run"
tests/wine/prefix.sh "$build/wine" fresh "$work/prefix"
export WINEDEBUG=-all WINEPREFIX=$work/prefix
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true' EXIT

app=$work/run/Quorvane
app_win=$(winepath -w "$work/run")\\Quorvane
now_ms() { date +%s%3N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

printf '%8s %12s %12s %12s %8s\n' files updater_ms file_work_ms baseline_ms ratio
for n in $sizes; do
  rm -rf "$app" "$work/template/Quorvane"
  wine "$build/tests/update/make_sample_app.exe" "$app_win" "$n" "$n"
  # cmd cannot name the non-ASCII entries in a batch file, and Wine's cmd
  # overflows its stack in the tree deeper than MAX_PATH: both sides do
  # without them.
  for side in "$app" "$app/_"; do
    rm -rf "$side/Überprüfung.txt" "$side/日本語" "$side/resources/app/node_modules"
  done
  mv "$app" "$work/template/"

  # The baseline's commands, from the tree itself.
  bat=$work/baseline.bat
  {
    echo "@echo off"
    echo "cd /d \"$app_win\""
    for p in "$work/template/Quorvane"/*; do
      name=$(basename "$p")
      case "$name" in _|unins*|tools) continue ;; esac
      if [ -d "$p" ]; then echo "rd /s /q \"$name\""; else echo "del /f /q \"$name\""; fi
    done
    for p in "$work/template/Quorvane/_"/*; do echo "move /y \"_\\$(basename "$p")\" \"$(basename "$p")\" >nul"; done
    echo "rd /s /q _"
  } | sed 's/$/\r/' > "$bat"

  ours=() work_ms=() theirs=()
  for r in $(seq 1 "$repeats"); do
    rm -rf "$app"; cp -a "$work/template/Quorvane" "$work/run/"
    t0=$(now_ms); wine "$exe" "$app_win\\Quorvane.exe" true; t1=$(now_ms)
    ours+=($((t1 - t0)))
    log=$(ls -t "$work/prefix/drive_c/users/"*/Temp/quorvane-updater-*.log | head -n 1)
    grep -q "Update was successful!" "$log" || { echo "the update failed, see $log" >&2; exit 1; }
    # From the first record of the file work to the removal of "_".
    work_ms+=($(awk '
      function ms(t) { split(t, a, /[:.]/); return ((a[1] * 60 + a[2]) * 60 + a[3]) * 1000 + a[4] }
      / INFO do_update: / { s = ms($3) } / INFO Delete: / { e = ms($3) } END { print e - s }' "$log"))
    result_ours=$(cd "$app" && find . -path ./unins000.dat -prune -o -print | sort | md5sum)

    rm -rf "$app"; cp -a "$work/template/Quorvane" "$work/run/"
    t0=$(now_ms); wine cmd /c "$(winepath -w "$bat")"; t1=$(now_ms)
    theirs+=($((t1 - t0)))
    result_theirs=$(cd "$app" && find . -path ./unins000.dat -prune -o -print | sort | md5sum)
    [ "$result_ours" = "$result_theirs" ] || echo "warning: the baseline left another tree than the updater" >&2
  done
  o=$(printf '%s\n' "${ours[@]}" | median)
  w=$(printf '%s\n' "${work_ms[@]}" | median)
  t=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%8s %12s %12s %12s %8s\n' "$n" "$o" "$w" "$t" "$(awk "BEGIN { printf \"%.2f\", $o / $t }")"
done
