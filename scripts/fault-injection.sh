#!/usr/bin/env bash
# Kills the updater (SIGKILL: no clean-up of any kind) at random moments of
# an update whose unins000.dat is large, many times, and checks after every
# run that unins000.dat is a valid log: byte for byte the old one or the
# fully rebased new one.
#   scripts/fault-injection.sh [RUNS] [RECORDS]     (defaults: 300, 1000000)
# Runs in a throwaway Wine prefix of its own. QV_BUILD_DIR picks the Windows
# build tree (default build/windows). Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-300}
records=${2:-1000000}
build=${QV_BUILD_DIR:-build/windows}
[ -f "$build/build.ninja" ] || cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j6 --target quorvane-updater make_sample_app >/dev/null
work=$root/build/fault-injection
rm -rf "$work"
mkdir -p "$work"
# A copy, so that a rebuild while the runs go on does not change the program.
exe=$work/quorvane-updater.exe
cp "$root/$build/src/main/quorvane-updater.exe" "$exe"
tests/wine/prefix.sh "$build/wine" fresh "$work/prefix"
export WINEDEBUG=-all WINEPREFIX=$work/prefix
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true' EXIT

# Every run works in the same place: the log's paths name that place.
app_rel=Quorvane
run_dir=$work/run
run_win=$(mkdir -p "$run_dir" "$work/template" && winepath -w "$run_dir")\\$app_rel
wine "$build/tests/update/make_sample_app.exe" "$run_win" 0 0 "$records"
mv "$run_dir/$app_rel" "$work/template/"
old=$work/old.dat
cp "$work/template/$app_rel/unins000.dat" "$old"
echo "unins000.dat: $(stat -c %s "$old") bytes, $((records + 8)) records"
now_ms() { date +%s%3N; }
fresh_copy() { rm -rf "$run_dir/$app_rel"; cp -a "$work/template/$app_rel" "$run_dir/"; }

# Reference: an undisturbed run gives the new log and the length of a run.
fresh_copy
t0=$(now_ms)
wine "$exe" "$run_win\\Quorvane.exe" true
t1=$(now_ms)
ref_ms=$((t1 - t0))
new=$work/new.dat
cp "$run_dir/$app_rel/unins000.dat" "$new"
cmp -s "$old" "$new" && { echo "the reference run did not rewrite unins000.dat" >&2; exit 1; }
for f in "$old" "$new"; do
  wine "$exe" --parse "$(winepath -w "$f")" >/dev/null || { echo "$f does not parse" >&2; exit 1; }
done
echo "undisturbed run: $ref_ms ms"

temp_dir=$(winepath -u "$(wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
# Each run's log is the only one in the temporary folder: no listing of a
# folder that grows with the runs, and no pipe that can end early.
clear_run_logs() { find "$temp_dir" -maxdepth 1 -name 'quorvane-updater-*.log' -delete; }
# The records looked for, from the updater's own table of them.
phases() { python3 "$root/scripts/update_phases.py" record "$1"; }
success_record=$(phases success) removal_record=$(phases delete_update_folder)
pass_record=$(phases updating_uninstall_file)
killed=0 finished=0 in_patch=0 in_replace=0 stayed_old=0 became_new=0 invalid=0 leftovers=0
for i in $(seq 1 "$runs"); do
  fresh_copy
  clear_run_logs
  # Most kills land in the patch, which is the last and longest part.
  delay=$(( RANDOM * ref_ms * 11 / 10 / 32767 ))
  wine "$exe" "$run_win\\Quorvane.exe" true &
  pid=$!
  sleep "$(awk "BEGIN { print $delay / 1000 }")"
  if kill -9 "$pid" 2>/dev/null; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
  wait "$pid" 2>/dev/null || true
  # The patch starts once "_" is deleted; its pass through the log ends with
  # "Updating uninstall file", then the new log is flushed and put in place.
  logs=("$temp_dir"/quorvane-updater-*.log)
  log=${logs[0]}
  if [ -f "$log" ] && grep -qF "INFO $removal_record" "$log" && ! grep -qF "INFO $success_record" "$log"; then
    in_patch=$((in_patch + 1))
    grep -qF "INFO $pass_record" "$log" && in_replace=$((in_replace + 1))
  fi
  dat=$run_dir/$app_rel/unins000.dat
  if cmp -s "$dat" "$old"; then stayed_old=$((stayed_old + 1))
  elif cmp -s "$dat" "$new"; then became_new=$((became_new + 1))
  else
    invalid=$((invalid + 1))
    cp "$dat" "$work/invalid-$i.dat" 2>/dev/null || echo "run $i: unins000.dat is missing" >&2
    echo "run $i (killed after $delay ms): unins000.dat is neither the old nor the new log" >&2
  fi
  # A kill during the write may leave the writer's temporary file beside it.
  extra=$(find "$run_dir/$app_rel" -maxdepth 1 -name 'unins000.dat?*' | wc -l)
  [ "$extra" -gt 0 ] && leftovers=$((leftovers + 1))
done

echo "runs: $runs (killed: $killed; finished before the kill: $finished)"
echo "killed while patching unins000.dat: $in_patch (of them $in_replace after the pass, while flushing or replacing)"
echo "unins000.dat afterwards: old $stayed_old, new $became_new, invalid $invalid"
echo "runs that left a temporary file beside it: $leftovers"
[ "$invalid" -eq 0 ]
