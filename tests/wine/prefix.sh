#!/usr/bin/env bash
# Manages the throwaway 32-bit Wine prefix of a build tree.
#   prefix.sh DIR ensure   create DIR/prefix (from DIR/template, made once) if missing
#   prefix.sh DIR start    ensure, then keep a wineserver running for the whole test run
#   prefix.sh DIR stop     end every process of the prefix and its wineserver
#   prefix.sh DIR fresh P  copy the template to the new prefix P (tests that must not share state)
#   prefix.sh DIR fresh64 P  the same from a 64-bit template (made once: about 25 s, 1.3 GB)
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
cmd=${2:-ensure}
export WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
# Wine links the profile's Desktop, Documents and the like to $HOME. A test
# that deletes there must never reach the real home folder: the prefixes get
# a scratch home of their own, and real folders in place of those links.
export HOME="$dir/home"
mkdir -p "$HOME"

real_shell_folders() { # real_shell_folders PREFIX
  local link
  # Every link below the profiles (Desktop, Documents, ..., Templates) leads
  # out of the prefix.
  find "$1/drive_c/users" -type l -print0 | while IFS= read -r -d '' link; do
    rm -f "$link"
    mkdir -p "$link"
  done
}

make_template() { # make_template NAME ARCH
  local t="$dir/$1"
  [ -f "$t/.ready" ] && return 0
  export WINEARCH=$2
  rm -rf "$t" "$t.tmp"
  mkdir -p "$t.tmp"
  WINEPREFIX="$t.tmp" wineboot -i >/dev/null 2>&1
  # Headless: windows and message boxes exist and can be found without an X server.
  WINEPREFIX="$t.tmp" wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >/dev/null 2>&1
  # An unattended crash must not wait for someone to close a dialog.
  WINEPREFIX="$t.tmp" wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  WINEPREFIX="$t.tmp" wineserver -w
  real_shell_folders "$t.tmp"
  touch "$t.tmp/.ready"
  mv "$t.tmp" "$t"
}

ensure() {
  exec 9>"$dir/.lock"
  flock 9
  make_template template win32
  if [ ! -f "$dir/prefix/.ready" ]; then
    rm -rf "$dir/prefix"
    cp -a "$dir/template" "$dir/prefix"
  fi
  flock -u 9
}

case "$cmd" in
  ensure) ensure ;;
  start)
    ensure
    # Open-file limit of the server bounds the handles one Wine process can hold.
    ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
    # Detached from our streams, or a caller reading them would wait for it.
    WINEPREFIX="$dir/prefix" wineserver -p </dev/null >/dev/null 2>&1
    # Boot the prefix's services now, detached: started by the first test
    # instead, they would inherit its output pipe and ctest would wait for
    # them to close it.
    WINEPREFIX="$dir/prefix" wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    if [ -d "$dir/prefix" ]; then
      WINEPREFIX="$dir/prefix" wineserver -k 2>/dev/null || true
      WINEPREFIX="$dir/prefix" wineserver -w 2>/dev/null || true
    fi
    ;;
  fresh)
    ensure
    rm -rf "$3"
    cp -a "$dir/template" "$3"
    ;;
  fresh64)
    (flock 9 && make_template template64 win64) 9>"$dir/.lock64"
    rm -rf "$3"
    cp -a "$dir/template64" "$3"
    ;;
  *) echo "usage: prefix.sh DIR ensure|start|stop|fresh P|fresh64 P" >&2; exit 2 ;;
esac
