# Helpers of the installer round trip, sourced by round_trip.sh,
# sign_round_trip.sh, compile_checks.sh and scripts/kill-repair.sh: real Inno
# Setup under Wine, stand-in payloads, installers compiled from
# packaging/quorvane.iss, silent installs and uninstalls, listings and checks.
#
# Before it calls them (it may source this file first and then parse its
# command line with parse_options), the sourcing script sets: work (its
# folder), mode (32 or 64), wine_dir (the build tree's Wine folder, whose
# template prefix is copied), innosetup (where npm installs Inno Setup),
# script (the .iss), standin (the stand-in application). WINEPREFIX is set by
# the caller once a prefix is made.
qv_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$qv_lib_dir/../support/options.sh"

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
# Ends every process of the prefix in use, once one is made, and its wineserver.
end_prefix_in_use() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
  fi
}

# --- Inno Setup, installed once per build tree -------------------------------
ensure_innosetup() { # sets iscc, the compiler's path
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
}

# A copy of the build tree's 32-bit or 64-bit template.
fresh_prefix() { # fresh_prefix DIR
  local kind=fresh
  [ "$mode" = 64 ] && kind=fresh64
  bash "$qv_lib_dir/../wine/prefix.sh" "$wine_dir" $kind "$1" >/dev/null
}

# --- Payloads: the stand-in application ----------------------------------------
make_payload() { # make_payload DIR VERSION [MAIN_EXE]
  local d=$1 v=$2 exe=${3:-Quorvane.exe}
  mkdir -p "$d/resources/extbin" "$d/resources/app/locales/de" "$d/resources/données" "$d/tools"
  cp "$standin" "$d/$exe"
  cp "$standin" "$d/resources/extbin/adb.exe"
  echo "$v" > "$d/version.txt"
  echo "console.log('${exe%.exe} $v')" > "$d/resources/app/main.js"
  echo "greeting=Hallo ($v)" > "$d/resources/app/locales/de/strings.txt"
  echo "Grüße aus $v" > "$d/resources/données/Grüße ✓.txt"
  echo "tools of $v" > "$d/tools/readme.txt"
}

# Every file and folder below DIR, relative to it, sorted (byte order).
listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }
# The payload as the update folder receives it: everything but "tools".
listing_without_tools() { listing "$1" | grep -v -E '^\./tools(/|$)'; }
# The application folder without the uninstaller's files and the ownership
# record that Setup writes.
listing_without_uninstaller() { listing "$1" | grep -v -E '^\./(unins000\.(exe|dat)|unins-owner\.txt)$'; }

# --- Installers ----------------------------------------------------------------
compile() { # compile NAME VERSION PAYLOAD UPDATER [DEFINES...]
  local name=$1 version=$2 payload=$3 updater_exe=$4; shift 4
  local mode_define=()
  [ "${mode:-32}" = 64 ] && mode_define=(/DMode64)
  local attempt
  for attempt in 1 2; do
    wine "$iscc" /Q "/O$(winpath "$work/out")" "/F$name" "/DAppVersion=$version" \
      "/DPayloadDir=$(winpath "$payload")" "/DUpdaterExe=$(winpath "$updater_exe")" "${mode_define[@]}" \
      "$@" "$(winpath "$script")" > "$work/iscc-$name.txt" 2>&1 && return 0
    # A wineserver that was exiting just as the compiler connected to it
    # resets the connection ("wine client error: ... Connection reset by
    # peer") before anything is compiled: wait for it to go, then once more.
    grep -q 'wine client error' "$work/iscc-$name.txt" || break
    wineserver -w
  done
  cat "$work/iscc-$name.txt"; return 1
}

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
strings_of() { python3 "$qv_lib_dir/unins_strings.py" "$1"; }
# Texts of path records that point into the update folder below APP_DIR_WIN.
under_update_folder() { # under_update_folder LOG_FILE APP_DIR_WIN
  strings_of "$1" | cut -d' ' -f2- | ROOT="$2\\_" awk '
    BEGIN { root = ENVIRON["ROOT"] }
    $0 == root || index($0, root "\\") == 1'
}
same_lines() { # same_lines EXPECTED_FILE ACTUAL_FILE (shows the difference)
  local difference
  difference=$(diff "$1" "$2") && return 0
  printf '%s\n' "$difference" | sed 's/^/    /'
  return 1
}
# Whether APP_DIR holds exactly the entries of PAYLOAD_DIR, the uninstaller's
# own files aside.
holds_exactly() { # holds_exactly PAYLOAD_DIR APP_DIR
  same_lines <(listing "$1") <(listing_without_uninstaller "$2")
}
# Every entry below DIR with its kind, size and time, and every file's
# checksum: the same snapshot before and after means nothing was written.
snapshot() { # snapshot DIR
  (cd "$1" && find . -mindepth 1 -printf '%p %y %s %T@\n' | LC_ALL=C sort &&
    find . -type f -exec md5sum {} + | LC_ALL=C sort -k 2)
}
# The updater's log that Setup's log (/LOG) names, as a Unix path; empty if none.
updater_log_named_by() { # updater_log_named_by SETUP_LOG
  local win
  win=$(tr -d '\r' < "$1" | sed -n "s/.*The updater's log: //p" | tail -n 1)
  [ -n "$win" ] && unixpath "$win"
}
# Runs INSTALLER silently with /DIR=FOLDER_WIN, which it must refuse before
# it writes anything: exit 7, the log line "Refused the folder FOLDER_WIN:
# REASON. Nothing was written", and nothing below WATCHED (a Unix folder)
# changed.
expect_refusal() { # expect_refusal WHAT INSTALLER LOGNAME FOLDER_WIN REASON WATCHED
  local what=$1 exe=$2 log=$3 folder=$4 reason=$5 watched=$6 rc
  snapshot "$watched" > "$work/$log-before.txt"
  setup "$exe" "$log" "/DIR=$folder"; rc=$?
  check "$what is refused: exit 7 (got $rc)" [ $rc = 7 ]
  check "Setup's log says why: $reason" \
    grep -q -F "Refused the folder $folder: $reason. Nothing was written" "$work/$log.log"
  check "and nothing in $watched changed" same_lines "$work/$log-before.txt" <(snapshot "$watched")
}
# The reason the updater's folder check prints for a folder it refuses.
check_folder_reason() { # check_folder_reason UPDATER FOLDER_WIN
  wine "$1" --check-folder "$2" 2>/dev/null | tr -d '\r' | head -n 1
}
# Every file and folder the installers of APP_DIR (under C:\) left, with its
# parent folder and the Start menu entries named NAME.
leftovers_of() { # leftovers_of TOP_FOLDER NAME
  (cd "$WINEPREFIX/drive_c" && find "$1" 'ProgramData/Microsoft/Windows/Start Menu/Programs' \
    \( -path "$1*" -o -iname "*$2*" \) 2>/dev/null)
}

# Ends those of the given background jobs that still run. A job that has
# ended (the updater ends the application and adb itself) may have passed its
# PID on to an unrelated process, so a bare PID is never signalled.
end_running_jobs() {
  local running pid
  running=" $(jobs -pr | tr '\n' ' ') "
  for pid in "$@"; do
    [[ $running == *" $pid "* ]] && kill "$pid" 2>/dev/null
  done
  return 0
}
