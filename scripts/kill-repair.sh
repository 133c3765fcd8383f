#!/usr/bin/env bash
# Kills the updater at random moments of real updates and checks that running
# the same installer again repairs the installation.
#
#   scripts/kill-repair.sh [RUNS] [PARALLEL] [FILES]
#
# Each run, in a fresh Wine prefix of its own: the real Inno Setup installs
# v1 of a stand-in application (FILES files, 200 of them at the top, plus
# resources\extbin\adb.exe and tools), starts its Quorvane.exe (which ignores
# requests to close) and adb.exe, starts the v2 installer and kills the
# updater in one phase of the update, taken in turn: waiting (a random moment
# of the 30 s of checks), ending the processes, collecting the old files,
# marking them for deletion, closing the handles (the files go one by one),
# removing the folders, moving the entries of "_", patching unins000.dat.
# For every phase but waiting, the application is ended as soon as the
# updater runs, so that the waiting ends; the kill comes at a random moment
# within the phase's length measured by a first, uninterrupted run. Then the
# same v2 installer runs again: the folder must hold exactly v2, and the real
# uninstaller must then remove everything.
#
# Needs the Windows build (QV_BUILD_DIR, default build/windows); works in
# build/kill-repair. Prints one line per run and the counts per phase in
# which the updater was killed (read from the last record of its log).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-100} parallel=${2:-4} files=${3:-3000}
build=$root/${QV_BUILD_DIR:-build/windows}
work=$root/build/kill-repair
mode=32
wine_dir=$build/wine
innosetup=$build/innosetup
script=$root/packaging/quorvane.iss
standin=$build/tests/packaging/qv_standin_app.exe
updater=$build/src/main/quorvane-updater.exe
for f in "$standin" "$updater"; do
  [ -f "$f" ] || { echo "kill-repair: $f is missing: build the Windows tree first" >&2; exit 2; }
done
source "$root/tests/packaging/round_trip_lib.sh"
killer="python3 $root/scripts/kill_updater_at_phase.py"
# The updater's steps (its own table), but "done": there is nothing to kill then.
mapfile -t phases < <(python3 "$root/scripts/update_phases.py" steps | grep -vx done)

rm -rf "$work"
mkdir -p "$work/out" "$work/results"
ensure_innosetup
bash tests/wine/prefix.sh "$wine_dir" ensure >/dev/null || die "the template prefix"

# --- Payloads and installers, once --------------------------------------------
make_big_payload() { # make_big_payload DIR VERSION
  local d=$1 v=$2
  make_payload "$d" "$v"
  python3 - "$d" "$v" "$files" <<'PY'
import os, sys
d, v, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(n):
    if i < 200:
        path = os.path.join(d, "top-%03d.dat" % i)
    else:
        j = i - 200
        path = os.path.join(d, "resources", "app", "bulk%02d" % (j // 1000), "d%02d" % (j // 50 % 20),
                            "f%02d.js" % (j % 50))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("%s %s\n" % (v, i))
PY
}
make_big_payload "$work/v1" 1.0.0
echo "only in v1" > "$work/v1/only-in-v1.txt"
make_big_payload "$work/v2" 2.0.0
echo "only in v2" > "$work/v2/only-in-v2.txt"
listing "$work/v2" > "$work/expected-v2.txt"
export WINEPREFIX=$work/prefix-compile
fresh_prefix "$WINEPREFIX" || die "a prefix"
compile setup-v1 1.0.0 "$work/v1" "$updater" || die "ISCC v1"
compile setup-v2 2.0.0 "$work/v2" "$updater" || die "ISCC v2"
wineserver -k 2>/dev/null; wineserver -w; rm -rf "$WINEPREFIX"
timing "payloads of $files files, installers compiled"

# --- One run ---------------------------------------------------------------------
# run_one DIR TARGET SEED [PHASE_MS...]: prints "phase setup-rc exe-left repair-rc v2 uninstall"
top=$work
run_one() {
  local dir=$1 target=$2 seed=$3; shift 3
  local app_win='C:\Apps\Quorvane' app pid_app pid_adb killed rc1 rc2 exe_left v2 gone log phase
  rm -rf "$dir"; mkdir -p "$dir"; ln -s "$work/out" "$dir/out"
  (
    work=$dir
    export WINEPREFIX=$dir/prefix
    fresh_prefix "$WINEPREFIX" || { echo "prefix-failed"; exit 1; }
    app=$(unixpath "$app_win")
    setup setup-v1 setup-v1 "/DIR=$app_win" || { echo "v1-failed"; exit 1; }
    wine "$app_win\\Quorvane.exe" & pid_app=$!
    wine "$app_win\\resources\\extbin\\adb.exe" & pid_adb=$!
    sleep 1
    $killer "$WINEPREFIX" "$target" "$seed" --app-pid "$pid_app" "$@" > "$dir/killed.txt" &
    killer_pid=$!
    setup setup-v2 setup-v2-killed; rc1=$?
    wait "$killer_pid"
    read -r log phase _ < "$dir/killed.txt"
    [ -f "$app/Quorvane.exe" ] && exe_left=exe || exe_left=no-exe
    cp "$log" "$dir/killed-updater.log" 2>/dev/null
    setup setup-v2 setup-v2-repair; rc2=$?
    end_running_jobs "$pid_app" "$pid_adb"; wait "$pid_app" "$pid_adb" 2>/dev/null
    bounded 60 wineserver -w
    listing_without_uninstaller "$app" > "$dir/actual-v2.txt"
    if same_lines "$top/expected-v2.txt" "$dir/actual-v2.txt" >"$dir/v2-diff.txt" \
       && diff -r -q -x unins000.exe -x unins000.dat -x unins-owner.txt "$top/v2" "$app" >/dev/null; then v2=v2-exact
    else v2=NOT-v2; fi
    uninstall "$app_win" >/dev/null; rc3=$?
    [ -z "$(leftovers_of Apps quorvane)" ] && gone=all-gone || gone=LEFTOVERS
    [ $rc3 = 0 ] || gone="$gone(rc=$rc3)"
    wineserver -k 2>/dev/null; wineserver -w
    echo "$phase setup-rc=$rc1 $exe_left repair-rc=$rc2 $v2 $gone"
  )
}

# --- A first run without a kill: the phases' lengths ----------------------------
echo "--- calibration: one update to the end"
calibration=$work/calibration
run_one "$calibration" done 0 > "$work/calibration.txt" 2>"$work/calibration.err"
cat "$work/calibration.txt"
grep -q "done setup-rc=0 exe repair-rc=0 v2-exact all-gone" "$work/calibration.txt" \
  || die "the uninterrupted run did not end as expected"
# Length of each phase in ms, from the records' times.
phase_ms=$(python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
import kill_updater_at_phase as k
first = {}
last = None
for line in open(sys.argv[2], encoding="utf-8", errors="replace"):
    p = k.record_phase(line.rstrip("\n"))
    if not p: continue
    h, m, s = line.split(" ")[2].split(":")
    t = (int(h) * 60 + int(m)) * 60 + float(s)
    first.setdefault(p, t)
order = [p for p in k.PHASES if p in first]
for a, b in zip(order, order[1:]):
    print("--phase-ms %s=%d" % (a, max(5, (first[b] - first[a]) * 1000)), end=" ")
' "$root/scripts" "$calibration/killed-updater.log")
echo "phase lengths: $phase_ms"
rm -rf "$calibration"
timing "calibration"

# --- The kills -----------------------------------------------------------------------
worker() { # worker N: runs N, N+parallel, ...
  local n=$1 i target
  for ((i = n; i < runs; i += parallel)); do
    target=${phases[$((i % ${#phases[@]}))]}
    line=$(run_one "$work/w$n" "$target" "$i" $phase_ms 2>>"$work/results/$i.err")
    printf 'run %3d target=%-10s killed-in=%s\n' "$i" "$target" "$line" | tee "$work/results/$i.txt"
    [[ "$line" == *"repair-rc=0 v2-exact all-gone"* ]] || cp -r "$work/w$n" "$work/failed-$i"
  done
  rm -rf "$work/w$n"
}
worker_pids=()
for ((n = 0; n < parallel; n++)); do worker $n & worker_pids+=($!); done
wait "${worker_pids[@]}"
timing "$runs runs"

echo "--- killed in phase (from the updater's last record): runs, repaired"
cat "$work/results/"*.txt > "$work/results.txt"
for p in "${phases[@]}" done none; do
  total=$(grep -c "killed-in=$p " "$work/results.txt")
  ok=$(grep "killed-in=$p " "$work/results.txt" | grep -c "repair-rc=0 v2-exact all-gone")
  [ "$total" = 0 ] || printf '  %-10s %3d runs, %3d repaired\n' "$p" "$total" "$ok"
done
echo "  Setup's exit code after the kill: $(grep -o 'setup-rc=[0-9]*' "$work/results.txt" | sort | uniq -c | tr -s ' ' | paste -sd,)"
noexe=$(grep -c " no-exe " "$work/results.txt")
echo "  Quorvane.exe already gone after the kill: $noexe runs"
bad=$(grep -v -c "repair-rc=0 v2-exact all-gone" "$work/results.txt")
echo "kill-repair: $runs runs, $((runs - bad)) repaired, $bad not"
[ "$bad" = 0 ]
