#!/usr/bin/env bash
# Takes the pictures of the program's user interface that the README shows:
#   docs/progress-window.png   quorvane-updater.exe --gui
#   docs/failure-report.png    quorvane-updater.exe --error x
#   docs/retry-prompt.png      quorvane-updater.exe --retry-simulation
# It runs the program in a fresh Wine prefix with Wine's X11 driver on a
# private Xvfb display (unmanaged, undecorated windows: Wine draws the
# caption itself), grabs the screen with ImageMagick and crops each window.
# ui_driver.exe finds the windows and answers the boxes afterwards.
#   scripts/screenshots.sh            (QV_BUILD_DIR picks the Windows build, default build/windows)
# Needs: xvfb, imagemagick, wine, the mingw cross build (scripts/setup-machine.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QV_BUILD_DIR:-build/windows}
for tool in Xvfb import convert wine; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing (apt-get install xvfb imagemagick wine)" >&2; exit 1; }
done
[ -f "$build/build.ninja" ] || cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" --target quorvane-updater ui_driver >/dev/null
exe=$root/$build/src/main/quorvane-updater.exe
driver=$root/$build/tests/tools/ui_driver/ui_driver.exe

work=$root/build/screenshots
rm -rf "$work"
mkdir -p "$work" docs
export WINEDEBUG=-all WINEPREFIX=$work/prefix
tests/wine/prefix.sh "$root/$build/wine" fresh "$WINEPREFIX"

# A display number nobody uses.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=:$display
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# The test prefix draws nowhere; this one draws on the Xvfb display.
wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -w
wineserver -p

win() { winepath -w "$1" 2>/dev/null; }

# shoot CAPTION OUT.png: waits for the window, lets it paint, crops it with a margin.
shoot() {
  local caption=$1 out=$2 report=$work/report.txt
  wine "$driver" inspect --caption "$caption" --settle-ms 1500 --timeout-ms 20000 --out "$(win "$report")"
  local rect l t r b m=12
  rect=$(sed -n 's/^rect=//p' "$report")
  IFS=, read -r l t r b <<<"$rect"
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "$((r - l + 2 * m))x$((b - t + 2 * m))+$((l - m))+$((t - m))" +repage "$out"
  echo "wrote $out ($((r - l))x$((b - t)) window)"
}

wine "$exe" --gui &
program=$!
shoot Veskaro docs/progress-window.png
wait "$program"

wine "$exe" --error x &
program=$!
shoot Quorvane docs/failure-report.png
wine "$driver" answer --buttons ok --out "$(win "$work/boxes.txt")"
wait "$program"

wine "$exe" --retry-simulation &
program=$!
shoot Quorvane docs/retry-prompt.png
wine "$driver" answer --buttons cancel,ok --out "$(win "$work/boxes.txt")"
wait "$program"
