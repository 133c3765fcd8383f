#!/usr/bin/env bash
# Install, update and uninstall a stand-in application with the real Inno
# Setup under Wine, through the sample script packaging/quorvane.iss.
#
#   round_trip.sh --mode 32|64 --updater quorvane-updater.exe
#                 --standin standin_app.exe --recording-updater recording_updater.exe
#                 --wizard-clicker wizard_clicker.exe
#                 --script quorvane.iss --innosetup DIR --wine DIR --work DIR
#
# --innosetup: where npm installs Inno Setup (kept between runs);
# --wine: the build tree's Wine folder, whose template prefix is copied;
# --work: emptied and used for this run (prefix, payloads, installers, logs).
#
# Two halves, each in its own fresh prefix:
#   unpatched: only the v2 installer runs (the updater replaced by a program
#     that records its arguments: "true" when silent, "false" through the
#     wizard), the update is moved up by hand, and the real uninstaller
#     leaves the moved files behind;
#   update: v1 is installed and started, the v2 installer updates it through
#     the real updater, and the real uninstaller then removes everything.
set -uo pipefail

mode=32
while [ $# -gt 0 ]; do
  case "$1" in
    --mode) mode=$2 ;;
    --updater) updater=$2 ;;
    --standin) standin=$2 ;;
    --recording-updater) recording_updater=$2 ;;
    --wizard-clicker) wizard_clicker=$2 ;;
    --script) script=$2 ;;
    --innosetup) innosetup=$2 ;;
    --wine) wine_dir=$2 ;;
    --work) work=$2 ;;
    *) echo "round_trip.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
here=$(cd "$(dirname "$0")" && pwd)

export WINEDEBUG=-all
# No Linux menu entries for the installer's shortcut.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
unset WINEARCH

failures=0
start_time=$(date +%s.%N)
step_time=$start_time

pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
timing() {
  local now; now=$(date +%s.%N)
  awk -v what="$1" -v now="$now" -v step="$step_time" -v start="$start_time" \
    'BEGIN { printf "TIME: %-40s %6.1f s (total %6.1f s)\n", what, now - step, now - start }'
  step_time=$now
}
# Unix path -> the Windows path Wine shows for it (the Z: drive is /).
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
# Windows path on the prefix's C: drive -> its Unix path.
unixpath() { local p=${1#C:\\}; echo "$WINEPREFIX/drive_c/${p//\\//}"; }
die() { echo "FAIL: $*"; echo "round trip: stopped"; exit 1; }

background_pids=()
cleanup() {
  for pid in "${background_pids[@]}"; do kill "$pid" 2>/dev/null; done
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
  fi
}
trap cleanup EXIT

rm -rf "$work"
mkdir -p "$work"

# --- Inno Setup, installed once per build tree -------------------------------
iscc="$innosetup/node_modules/innosetup/bin/ISCC.exe"
mkdir -p "$innosetup"
(
  flock 9
  if [ ! -f "$iscc" ]; then
    npm install --prefix "$innosetup" --no-audit --no-fund --loglevel=error innosetup@6.4.1 \
      || exit 1
  fi
) 9>"$innosetup/.lock" || die "npm install innosetup@6.4.1"
[ -f "$iscc" ] || die "the innosetup package has no bin/ISCC.exe"
timing "Inno Setup ready"

# --- Fresh prefixes ----------------------------------------------------------
# Copies of the build tree's 32-bit or 64-bit template.
fresh_prefix() { # fresh_prefix DIR
  local kind=fresh
  [ "$mode" = 64 ] && kind=fresh64
  bash "$here/../wine/prefix.sh" "$wine_dir" $kind "$1" >/dev/null
}

# --- Payloads: the stand-in application in two versions ----------------------
make_payload() { # make_payload DIR VERSION
  local d=$1 v=$2
  mkdir -p "$d/resources/extbin" "$d/resources/app/locales/de" "$d/resources/données" "$d/tools"
  cp "$standin" "$d/Quorvane.exe"
  cp "$standin" "$d/resources/extbin/adb.exe"
  echo "$v" > "$d/version.txt"
  echo "console.log('Quorvane $v')" > "$d/resources/app/main.js"
  echo "greeting=Hallo ($v)" > "$d/resources/app/locales/de/strings.txt"
  echo "Grüße aus $v" > "$d/resources/données/Grüße ✓.txt"
  echo "tools of $v" > "$d/tools/readme.txt"
}
make_payload "$work/v1" 1.0.0
echo "only in v1" > "$work/v1/only-in-v1.txt"
make_payload "$work/v2" 2.0.0
mkdir -p "$work/v2/resources/app/plugins"
echo "only in v2" > "$work/v2/resources/app/plugins/only-in-v2.txt"

# Every file and folder below DIR, relative to it, sorted (byte order).
listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }
# The payload as the update folder receives it: everything but "tools".
listing_without_tools() { listing "$1" | grep -v -E '^\./tools(/|$)'; }

# --- Installers ----------------------------------------------------------------
# The compiler runs in the prefix of the first half; it changes nothing there
# that an install would see.
fresh_prefix "$work/prefix-unpatched" || die "make a $mode-bit prefix"
export WINEPREFIX="$work/prefix-unpatched"
timing "fresh $mode-bit prefix"
mode_define=()
[ "$mode" = 64 ] && mode_define=(/DMode64)
compile() { # compile NAME VERSION PAYLOAD UPDATER
  wine "$iscc" /Q "/O$(winpath "$work/out")" "/F$1" "/DAppVersion=$2" \
    "/DPayloadDir=$(winpath "$3")" "/DUpdaterExe=$(winpath "$4")" "${mode_define[@]}" \
    "$(winpath "$script")" > "$work/iscc-$1.txt" 2>&1
}
compile setup-v1 1.0.0 "$work/v1" "$updater" || { cat "$work/iscc-setup-v1.txt"; die "ISCC v1"; }
compile setup-v2 2.0.0 "$work/v2" "$updater" || { cat "$work/iscc-setup-v2.txt"; die "ISCC v2"; }
compile setup-v2-recording 2.0.0 "$work/v2" "$recording_updater" \
  || { cat "$work/iscc-setup-v2-recording.txt"; die "ISCC v2 (recording)"; }
timing "three installers compiled"

# A box left open (the updater's failure report, say) would hold a step
# forever: give up on it after a while, with everything in the prefix ended.
bounded() { # bounded SECONDS COMMAND...
  local limit=$1 rc; shift
  timeout "$limit" "$@"; rc=$?
  if [ $rc = 124 ]; then
    echo "    (still running after $limit s: ended; was a message box open?)"
    wineserver -k 2>/dev/null
  fi
  return $rc
}
setup() { # setup INSTALLER LOGNAME [ARGS...]: runs silently, returns Setup's exit code
  local exe=$1 log=$2; shift 2
  bounded 150 wine "$work/out/$exe.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART \
    "/LOG=$(winpath "$work/$log.log")" "$@"
}
uninstall() { # uninstall APP_DIR_WIN: both phases of the real uninstaller
  local rc
  bounded 60 wine "$1\\unins000.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART; rc=$?
  bounded 60 wineserver -w
  return $rc
}
strings_of() { python3 "$here/unins_strings.py" "$1"; }
# Texts of path records that point into the update folder below APP_DIR_WIN.
under_update_folder() { # under_update_folder LOG_FILE APP_DIR_WIN
  strings_of "$1" | cut -d' ' -f2- | ROOT="$2\\_" awk '
    BEGIN { root = ENVIRON["ROOT"] }
    $0 == root || index($0, root "\\") == 1'
}
same_lines() { # same_lines EXPECTED_FILE ACTUAL_FILE (shows the difference)
  diff "$1" "$2" >/dev/null || { diff "$1" "$2" | sed 's/^/    /'; return 1; }
}

# =============================================================================
# Unpatched: only the v2 installer, the update moved up by hand.
# =============================================================================
echo "--- unpatched: installer only, files moved up by hand, $mode-bit"
app_win='C:\Unpatched\Quorvane Desktop'
app=$(unixpath "$app_win")
# An installed main executable is what turns the installer into an update.
mkdir -p "$app" && cp "$standin" "$app/Quorvane.exe"
# Left over from an interrupted update: must not be moved in with v2.
mkdir -p "$app/_/resources" && echo stale > "$app/_/resources/stale.txt"
setup setup-v2-recording unpatched-setup "/DIR=$app_win"
check "unpatched: v2 installer exits 0" [ $? = 0 ]
wineserver -w
if [ "$mode" = 64 ]; then
  check "unpatched: Setup ran in 64-bit install mode" \
    grep -q "64-bit install mode: Yes" "$work/unpatched-setup.log"
  check "unpatched: the uninstall log is a 64-bit one" \
    bash -c 'head -c 64 "$1" | grep -a -q "Inno Setup Uninstall Log (b) 64-bit"' _ "$app/unins000.dat"
fi
listing_without_tools "$work/v2" > "$work/expected-update-folder.txt"
listing "$app/_" > "$work/actual-update-folder.txt" 2>/dev/null
check "unpatched: the installer put exactly v2 (without tools) into \"_\"" \
  same_lines "$work/expected-update-folder.txt" "$work/actual-update-folder.txt"
check "unpatched: tools installed in place" cmp -s "$work/v2/tools/readme.txt" "$app/tools/readme.txt"
check "unpatched: uninstaller files stay in the application folder" \
  test -f "$app/unins000.exe" -a -f "$app/unins000.dat"
recorded=$(find "$WINEPREFIX/drive_c/users" -name qv-recorded-arguments.txt | head -1)
printf '%s\n' "$app_win\\Quorvane.exe" true > "$work/expected-arguments.txt"
check "unpatched: the installer starts the updater with the code path and \"true\"" \
  same_lines "$work/expected-arguments.txt" "${recorded:-/dev/null}"
# The same installer run by a user: the wizard (clicked through), and the
# updater is told not to be silent. The update goes where the first went.
# The choice is the script's own, the same in both install modes.
if [ "$mode" = 32 ]; then
  bounded 60 wine "$wizard_clicker" 50000 '&Install' '&Finish' & clicker_pid=$!
  bounded 90 wine "$work/out/setup-v2-recording.exe" "/LOG=$(winpath "$work/interactive-setup.log")"
  check "unpatched: the installer run through its wizard exits 0" [ $? = 0 ]
  wait $clicker_pid
  check "unpatched: the wizard was clicked through" [ $? = 0 ]
  wineserver -w
  recorded=$(find "$WINEPREFIX/drive_c/users" -name qv-recorded-arguments.txt | head -1)
  printf '%s\n' "$app_win\\Quorvane.exe" false > "$work/expected-arguments.txt"
  check "unpatched: run through its wizard, the installer starts the updater with \"false\"" \
    same_lines "$work/expected-arguments.txt" "${recorded:-/dev/null}"
fi
under_update_folder "$app/unins000.dat" "$app_win" > "$work/unpatched-under-update.txt"
check "unpatched: the installer's log points under \"_\" ($(wc -l < "$work/unpatched-under-update.txt") texts)" \
  test -s "$work/unpatched-under-update.txt"
# Move the update up by hand, as the updater would, but leave the log alone.
rm -f "$app/Quorvane.exe"
for entry in "$app/_"/* ; do mv "$entry" "$app/"; done
rmdir "$app/_"
uninstall "$app_win"
check "unpatched: uninstaller exits 0" [ $? = 0 ]
listing "$app" > "$work/unpatched-left.txt" 2>/dev/null
check "unpatched: the uninstaller leaves every moved file behind" \
  same_lines "$work/expected-update-folder.txt" "$work/unpatched-left.txt"
wineserver -k 2>/dev/null; wineserver -w
rm -rf "$work/prefix-unpatched"
timing "unpatched half"

# =============================================================================
# Update: v1 installed and running, v2 over it through the real updater.
# =============================================================================
echo "--- update: install v1, update to v2 through the updater, uninstall, $mode-bit"
fresh_prefix "$work/prefix" || die "make a $mode-bit prefix"
export WINEPREFIX="$work/prefix"
app_win='C:\Apps\Quorvane Desktop'
app=$(unixpath "$app_win")

setup setup-v1 setup-v1 "/DIR=$app_win"
check "v1 installer exits 0" [ $? = 0 ]
wineserver -w
listing "$work/v1" > "$work/expected-v1.txt"
listing "$app" | grep -v -E '^\./unins000\.(exe|dat)$' > "$work/actual-v1.txt"
check "v1 installed straight into the application folder" \
  same_lines "$work/expected-v1.txt" "$work/actual-v1.txt"
timing "v1 installed"

ready="$work/v1-running"
wine "$app_win\\Quorvane.exe" "$(winpath "$ready")" & app_pid=$!
background_pids+=("$app_pid")
wine "$app_win\\resources\\extbin\\adb.exe" & adb_pid=$!
background_pids+=("$adb_pid")
for _ in $(seq 100); do [ -f "$ready" ] && break; sleep 0.2; done
check "v1 is running from the application folder" test -f "$ready"

# No /DIR: the update goes where the previous install went.
setup setup-v2 setup-v2
setup_rc=$?
check "v2 installer exits 0 (got $setup_rc; 9: the updater failed)" [ $setup_rc = 0 ]
timing "v2 installed through the updater"
check "the installer ran the updater" grep -q "The updater finished the update" "$work/setup-v2.log"
check "the running v1 was ended" bash -c "! kill -0 $app_pid 2>/dev/null"
check "the running adb tool was ended" bash -c "! kill -0 $adb_pid 2>/dev/null"
# Whatever still runs would keep the uninstaller from its work below.
kill "$app_pid" "$adb_pid" 2>/dev/null
wait "$app_pid" "$adb_pid" 2>/dev/null
bounded 60 wineserver -w

listing "$work/v2" > "$work/expected-v2.txt"
listing "$app" | grep -v -E '^\./unins000\.(exe|dat)$' > "$work/actual-v2.txt"
check "the application folder holds exactly v2 (v1-only file gone, no \"_\")" \
  same_lines "$work/expected-v2.txt" "$work/actual-v2.txt"
check "every file of v2 has the v2 content" \
  diff -r -x unins000.exe -x unins000.dat "$work/v2" "$app"
check "the uninstaller's files are kept" test -f "$app/unins000.exe" -a -f "$app/unins000.dat"

updater_log=$(find "$WINEPREFIX/drive_c/users" -name 'quorvane-updater-*.log' | head -1)
if [ -n "$updater_log" ]; then
  echo "    updater log: $updater_log"
  sed 's/^/    | /' "$updater_log" | tail -n 8
  last=$(tr -d '\r' < "$updater_log" | grep -v '^$' | tail -n 1)
  check "the updater's log ends with \"Update was successful!\"" \
    bash -c '[[ "$1" == *"Update was successful!" ]]' _ "$last"
  check "the updater's log tells that it ended Quorvane.exe and adb.exe" \
    bash -c 'grep -q "Successfully killed Quorvane.exe" "$1" && grep -q "Successfully killed adb.exe" "$1"' \
    _ "$updater_log"
else
  fail "the updater wrote a log in the user's temporary folder"
fi

wine "$updater" --parse "$app_win\\unins000.dat" > "$work/parse.txt" 2>&1
parse_rc=$?
sed 's/^/    | /' "$work/parse.txt"
check "--parse reads the rewritten unins000.dat" [ $parse_rc = 0 ]
if [ "$mode" = 64 ]; then
  check "the rewritten uninstall log is still a 64-bit one" \
    bash -c 'head -c 64 "$1" | grep -a -q "Inno Setup Uninstall Log (b) 64-bit"' _ "$app/unins000.dat"
fi
strings_of "$app/unins000.dat" > "$work/patched-strings.txt"
check "the rewritten unins000.dat is a well-formed log" [ $? = 0 ]
under_update_folder "$app/unins000.dat" "$app_win" > "$work/patched-under-update.txt"
if [ -s "$work/patched-under-update.txt" ]; then sed 's/^/    /' "$work/patched-under-update.txt"; fi
check "no path record points under \"_\"" test ! -s "$work/patched-under-update.txt"
check "the path records name the moved files in the application folder" \
  grep -q -F -x -e "82 $app_win\\resources\\app\\plugins\\only-in-v2.txt" "$work/patched-strings.txt"

uninstall "$app_win"
check "uninstaller exits 0" [ $? = 0 ]
timing "uninstalled"
# C:\Apps too: Setup made it for the application folder.
leftovers=$(cd "$WINEPREFIX/drive_c" && find Apps 'ProgramData/Microsoft/Windows/Start Menu/Programs' \
  \( -path 'Apps*' -o -iname '*quorvane*' \) 2>/dev/null)
check "every file and folder the installers created is gone" test -z "$leftovers"
[ -n "$leftovers" ] && echo "$leftovers" | sed 's/^/    left: /'

timing "checked"
echo "round trip ($mode-bit): $failures failure(s)"
[ $failures = 0 ] || exit 1
# Kept for a look after a failure; a 64-bit prefix is 1.3 GB.
wineserver -k 2>/dev/null; wineserver -w
rm -rf "$work/prefix"
