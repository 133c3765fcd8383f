#!/usr/bin/env bash
# The update of generated installations under Wine, next to two yardsticks
# doing the same file work on the same tree in the same run:
# - plain: bench/plain_update_win32.cpp, built here (mingw, static), the
#   the floor of this work: its own system calls in its order (list, open every old
#   file, mark, close, remove the folders, rename the entries of "_"), no
#   retries, no log, no window, no checks;
# - cmd: Wine's own "rd /s /q" of every old top-level folder, "del" of every
#   old top-level file and "move" of every new entry, then "rd /s /q _".
#   scripts/bench-update.sh [FILES...]     (default: 1000 5000 10000 19500)
# FILES is the number of files of each version (old and new alike); the
# uninstall log gets twice as many path records. Each size is run REPEATS
# times (default 5), the three sides interleaved (cmd, slow, only in the first
# CMD_REPEATS of them, default 1; 0 leaves it out), and the medians are
# printed, with the updater / plain ratio of the whole run (process start to
# exit) next to its goal: at most 1.30x below 10 000 files, 1.10x from there.
# The file work (the updater's first record of the file work to its removal
# of "_", against the same stretch of the plain program) is shown beside it.
# The open-file limit of the machine bounds what Wine can hold open at once
# (the updater holds every old file): 20000 here.
# QV_BUILD_DIR picks the Windows build tree (default build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sizes=${*:-1000 10000}
repeats=${REPEATS:-5}
cmd_repeats=${CMD_REPEATS:-1}
build=${QV_BUILD_DIR:-build/windows}
[ -f "$build/build.ninja" ] || cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" --target quorvane-updater make_sample_app >/dev/null
exe=$root/$build/src/main/quorvane-updater.exe

work=$root/build/bench-update
rm -rf "$work"
mkdir -p "$work/template" "$work/run"
plain=$work/plain_update.exe
i686-w64-mingw32-g++-posix -std=c++23 -O2 -Wall -Wextra -Werror -municode -static -s -Isrc \
  -o "$plain" bench/plain_update_win32.cpp
tests/wine/prefix.sh "$build/wine" fresh "$work/prefix"
export WINEDEBUG=-all WINEPREFIX=$work/prefix
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true' EXIT

app=$work/run/Quorvane
app_win=$(winepath -w "$work/run")\\Quorvane
temp_dir=$(echo "$work/prefix/drive_c/users/"*/Temp)
# The records looked for, from the updater's own table of them.
phases() { python3 "$root/scripts/update_phases.py" record "$1"; }
success_record=$(phases success) work_record=$(phases do_update) removal_record=$(phases delete_update_folder)
now_ms() { date +%s%3N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
fresh_copy() { rm -rf "$app"; cp -a "$work/template/Quorvane" "$work/run/"; }
tree_sum() { (cd "$app" && find . -path ./unins000.dat -prune -o -print | sort | md5sum); }

declare -A whole_ratio work_ratio
printf '%6s | %9s %9s %6s | %9s %9s %6s %7s | %9s %6s\n' files updater plain ratio \
  'upd work' 'pl. work' ratio 'ms/file' cmd 'u/cmd'
for n in $sizes; do
  rm -rf "$app" "$work/template/Quorvane"
  wine "$build/tests/update/make_sample_app.exe" "$app_win" "$n" "$n" "$((2 * n))"
  # cmd cannot name the non-ASCII entries in a batch file, and Wine's cmd
  # overflows its stack in the tree deeper than MAX_PATH: every side does
  # without them.
  for side in "$app" "$app/_"; do
    rm -rf "$side/Überprüfung.txt" "$side/日本語" "$side/resources/app/node_modules"
  done
  mv "$app" "$work/template/"

  # The cmd side's commands, from the tree itself.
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

  ours=() ours_work=() plains=() plains_work=() theirs=()
  for r in $(seq 1 "$repeats"); do
    fresh_copy
    # One log in the folder, so finding it needs no listing sorted by time.
    rm -f "$temp_dir"/quorvane-updater-*.log
    t0=$(now_ms); wine "$exe" "$app_win\\Quorvane.exe" true; t1=$(now_ms)
    ours+=($((t1 - t0)))
    logs=("$temp_dir"/quorvane-updater-*.log)
    log=${logs[0]}
    grep -qF " INFO $success_record" "$log" || { echo "the update failed, see $log" >&2; exit 1; }
    # From the first record of the file work to the removal of "_".
    ours_work+=($(awk -v first=" INFO $work_record" -v last=" INFO $removal_record" '
      function ms(t) { split(t, a, /[:.]/); return ((a[1] * 60 + a[2]) * 60 + a[3]) * 1000 + a[4] }
      index($0, first) { s = ms($3) } index($0, last) { e = ms($3) } END { print e - s }' "$log"))
    result_ours=$(tree_sum)

    fresh_copy
    t0=$(now_ms); out=$(wine "$plain" "$app_win"); t1=$(now_ms)
    plains+=($((t1 - t0)))
    plains_work+=($(echo "$out" | tr -d "\r" | awk '/^file work ms / { print $4 }'))
    [ "$result_ours" = "$(tree_sum)" ] || echo "warning: the plain program left another tree than the updater" >&2

    if [ "$r" -le "$cmd_repeats" ]; then
      fresh_copy
      t0=$(now_ms); wine cmd /c "$(winepath -w "$bat")"; t1=$(now_ms)
      theirs+=($((t1 - t0)))
      [ "$result_ours" = "$(tree_sum)" ] || echo "warning: cmd left another tree than the updater" >&2
    fi
  done
  o=$(printf '%s\n' "${ours[@]}" | median)
  ow=$(printf '%s\n' "${ours_work[@]}" | median)
  p=$(printf '%s\n' "${plains[@]}" | median)
  pw=$(printf '%s\n' "${plains_work[@]}" | median)
  t=-
  [ "${#theirs[@]}" -gt 0 ] && t=$(printf '%s\n' "${theirs[@]}" | median)
  whole_ratio[$n]=$(ratio "$o" "$p")
  work_ratio[$n]=$(ratio "$ow" "$pw")
  printf '%6s | %9s %9s %6s | %9s %9s %6s %7s | %9s %6s\n' "$n" "$o" "$p" "${whole_ratio[$n]}" \
    "$ow" "$pw" "${work_ratio[$n]}" "$(awk "BEGIN { printf \"%.3f\", $ow / $n }")" "$t" \
    "$([ "$t" = - ] && echo - || ratio "$o" "$t")"
done
echo "(milliseconds, medians of $repeats; cmd of $cmd_repeats; ms/file is the updater's file work per old file)"

verdict() { awk "BEGIN { exit !($1 <= $2) }" && echo met || echo "NOT met"; }
echo "goals, updater / plain:"
for n in $sizes; do
  goal=1.30
  [ "$n" -ge 10000 ] && goal=1.10
  printf '  %6s files: whole run %s (goal at most %s: %s), file work %s\n' "$n" \
    "${whole_ratio[$n]}" "$goal" "$(verdict "${whole_ratio[$n]}" "$goal")" "${work_ratio[$n]}"
done
