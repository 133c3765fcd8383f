#!/usr/bin/env bash
# Install, update and uninstall a stand-in application with the real Inno
# Setup under Wine, through the sample script packaging/quorvane.iss.
#
#   round_trip.sh --mode 32|64 --updater quorvane-updater.exe
#                 --standin standin_app.exe --recording-updater recording_updater.exe
#                 --wizard-clicker wizard_clicker.exe --failing-updater failing_updater.exe
#                 --renamed-updater failing_updater.exe --windowed windowed.exe
#                 --renamed-real-updater tallyfox-ledger-updater.exe|""
#                 --script quorvane.iss --brindle-script brindle_notes.iss
#                 --innosetup DIR --wine DIR --work DIR
#
# --innosetup: where npm installs Inno Setup (kept between runs);
# --wine: the build tree's Wine folder, whose template prefix is copied;
# --work: emptied and used for this run (prefix, payloads, installers, logs).
#
# Two halves, each in its own fresh prefix:
#   unpatched: only the v2 installer runs (the updater replaced by a program
#     that records its arguments: the folder check, then "true" and
#     "--unattended" when silent, "false" through the wizard) over a folder
#     that an earlier Setup's ownership record marks, the update is moved up
#     by hand, and the real uninstaller leaves the moved files behind;
#   update: v1 is installed and started, a leftover "_" (with a link to a
#     scratch file) planted, the v2 installer updates it through the real
#     updater, and the real uninstaller then removes everything;
#     then (32-bit only) the same for a product with other names, compiled
#     with /DAppName=Tallyfox /DMainExe=Tallyfox.exe, whose update starts
#     from an interrupted one (its main executable already deleted) and is
#     then run once more as a plain update; Quorvane's installer refuses
#     Tallyfox's folder (its AppId begins with Quorvane's);
#   refused folders and updates that did not finish (32-bit only, in the
#     second half's prefix): a first install into a folder of the user's is
#     refused silently (exit 7) and through the wizard, which then installs
#     into another folder; nothing of the user's is touched. Then that
#     installation is updated by installers whose updater is a stand-in
#     that does not finish: through the wizard (its Finished page with a
#     [Run] checkbox: the whole text, the checkbox below it; exit 9) and
#     silently with /DUpdateFailedExitCode=23 (exit 23); an updater built
#     with another base name that finds the application in use (exit 10).
#     Folders the updater's check refuses (Downloads, "_" a link), a stray
#     main executable among the user's files, a second Setup while one runs,
#     a windowed application that keeps its window under /SUPPRESSMSGBOXES
#     (exit 10, still running), and "tools" routed through "_" by an
#     integrator's script (exit 9, the updater not started).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/round_trip_lib.sh"
mode=32
renamed_real_updater=
parse_options round_trip.sh --mode=mode --updater=updater --standin=standin \
  --recording-updater=recording_updater --wizard-clicker=wizard_clicker --failing-updater=failing_updater \
  --renamed-updater=renamed_updater --renamed-real-updater=renamed_real_updater --windowed=windowed --script=script --brindle-script=brindle_script \
  --innosetup=innosetup --wine=wine_dir --work=work -- "$@"

background_pids=()
cleanup() {
  end_running_jobs "${background_pids[@]}"
  end_prefix_in_use
}
trap cleanup EXIT

rm -rf "$work"
mkdir -p "$work"

ensure_innosetup
timing "Inno Setup ready"

# --- Payloads: the stand-in application in two versions ----------------------
make_payload "$work/v1" 1.0.0
echo "only in v1" > "$work/v1/only-in-v1.txt"
make_payload "$work/v2" 2.0.0
mkdir -p "$work/v2/resources/app/plugins"
echo "only in v2" > "$work/v2/resources/app/plugins/only-in-v2.txt"

# --- Installers ----------------------------------------------------------------
# The compiler runs in the prefix of the first half; it changes nothing there
# that an install would see.
fresh_prefix "$work/prefix-unpatched" || die "make a $mode-bit prefix"
export WINEPREFIX="$work/prefix-unpatched"
timing "fresh $mode-bit prefix"
compile setup-v1 1.0.0 "$work/v1" "$updater" || die "ISCC v1"
compile setup-v2 2.0.0 "$work/v2" "$updater" || die "ISCC v2"
compile setup-v2-recording 2.0.0 "$work/v2" "$recording_updater" || die "ISCC v2 (recording)"
timing "three installers compiled"
# Another product through the same script: only defines on the command line.
# Its AppId begins with Quorvane's: Quorvane's installer must still tell
# Tallyfox's uninstall log from its own (the AppId's end counts).
quorvane_app_id='{6495D582-FB77-417E-972B-4139F50AA7AE}'
tallyfox_app_id="$quorvane_app_id-Tallyfox"
tallyfox_defines=(/DAppName=Tallyfox /DMainExe=Tallyfox.exe "/DAppId={$tallyfox_app_id")
if [ "$mode" = 32 ]; then
  make_payload "$work/tallyfox-v1" 1.0.0 Tallyfox.exe
  echo "only in v1" > "$work/tallyfox-v1/only-in-v1.txt"
  make_payload "$work/tallyfox-v2" 2.0.0 Tallyfox.exe
  compile tallyfox-v1 1.0.0 "$work/tallyfox-v1" "$updater" "${tallyfox_defines[@]}" || die "ISCC Tallyfox v1"
  compile tallyfox-v2 2.0.0 "$work/tallyfox-v2" "$updater" "${tallyfox_defines[@]}" || die "ISCC Tallyfox v2"
  timing "two Tallyfox installers compiled"
  # Updaters that do not finish: the stand-in leaves a log without the
  # success line and exits 0 (as an updater ended from outside under Wine)
  # or with QV_STANDIN_EXIT_CODE.
  script="$here/quorvane_with_run.iss" compile setup-v2-stopped 2.0.0 "$work/v2" "$failing_updater" \
    || die "ISCC v2 (updater that stops, [Run] entry)"
  compile setup-v2-failed-23 2.0.0 "$work/v2" "$failing_updater" /DUpdateFailedExitCode=23 \
    || die "ISCC v2 (updater that fails, exit code 23)"
  # Its base name is tallyfox-ledger-updater (its version information says
  # so): nothing but UpdaterExe names it.
  compile setup-v2-renamed 2.0.0 "$work/v2" "$renamed_updater" || die "ISCC v2 (a renamed updater)"
  timing "three installers with a stand-in updater compiled"
  # A v1 whose Quorvane.exe shows a window (tests/tools/windowed).
  make_payload "$work/v1-windowed" 1.0.0
  cp "$windowed" "$work/v1-windowed/Quorvane.exe"
  compile setup-v1-windowed 1.0.0 "$work/v1-windowed" "$updater" || die "ISCC v1 (windowed)"
  # An integrator's script (Brindle Notes), and the same with the tools
  # entry and its Excludes dropped but ToolsRouted kept.
  brindle_defines=(/DMainExe=BrindleNotes.exe /DToolsRouted)
  make_payload "$work/brindle-v1" 1.0.0 BrindleNotes.exe
  make_payload "$work/brindle-v2" 2.0.0 BrindleNotes.exe
  script=$brindle_script compile brindle-v1 1.0.0 "$work/brindle-v1" "$updater" "${brindle_defines[@]}" \
    || die "ISCC Brindle Notes v1"
  script=$brindle_script compile brindle-v2 2.0.0 "$work/brindle-v2" "$updater" "${brindle_defines[@]}" \
    || die "ISCC Brindle Notes v2"
  script=$brindle_script compile brindle-v2-unrouted 2.0.0 "$work/brindle-v2" "$updater" "${brindle_defines[@]}" \
    /DToolsEntryDropped || die "ISCC Brindle Notes v2 (tools through _)"
  timing "four more installers compiled"
fi

# =============================================================================
# Unpatched: only the v2 installer, the update moved up by hand.
# =============================================================================
echo "--- unpatched: installer only, files moved up by hand, $mode-bit"
app_win='C:\Unpatched\Quorvane Desktop'
app=$(unixpath "$app_win")
# An earlier installation as a Setup built without an uninstaller leaves
# it: the ownership record, whose first line names the product's AppId, is
# what turns the installer into an update.
mkdir -p "$app" && cp "$standin" "$app/Quorvane.exe"
printf 'AppId=%s\r\nwritten by an earlier Setup\r\n' "$quorvane_app_id" > "$app/unins-owner.txt"
setup setup-v2-recording unpatched-setup "/DIR=$app_win"
check "unpatched: v2 installer exits 0" [ $? = 0 ]
check "unpatched: Setup found the earlier installation by its ownership record" \
  grep -q -F "Quorvane is installed in $app_win: updating through \"_\"" "$work/unpatched-setup.log"
check "unpatched: Setup wrote the ownership record anew" \
  bash -c 'tr -d "\r" < "$1" | head -n 1 | grep -q -x -F "AppId=$2" && ! grep -q "earlier Setup" "$1"' \
  _ "$app/unins-owner.txt" "$quorvane_app_id"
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
printf '%s\n' --check-folder "$app_win" '' "$app_win\\Quorvane.exe" true --unattended '' \
  > "$work/expected-arguments.txt"
check "unpatched: the installer checks the folder first, then starts the updater with the code path, \"true\" and \"--unattended\"" \
  same_lines "$work/expected-arguments.txt" "${recorded:-/dev/null}"
rm -f "$recorded"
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
  printf '%s\n' --check-folder "$app_win" '' "$app_win\\Quorvane.exe" false '' > "$work/expected-arguments.txt"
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
check "v1 installed straight into the application folder" \
  holds_exactly "$work/v1" "$app"
timing "v1 installed"

ready="$work/v1-running"
wine "$app_win\\Quorvane.exe" "$(winpath "$ready")" & app_pid=$!
background_pids+=("$app_pid")
wine "$app_win\\resources\\extbin\\adb.exe" & adb_pid=$!
background_pids+=("$adb_pid")
for _ in $(seq 100); do [ -f "$ready" ] && break; sleep 0.2; done
check "v1 is running from the application folder" test -f "$ready"
# Left over from an interrupted update, with a link to a file outside: the
# folder check refuses to remove it (under Wine a Unix link to a file cannot
# be removed without touching its target), so Setup stops, exit 7, and the
# file outside stays.
mkdir -p "$app/_/resources" "$work/scratch"
echo stale > "$app/_/resources/stale.txt"
echo "not the application's" > "$work/scratch/kept.txt"
ln -s "$work/scratch/kept.txt" "$app/_/link.txt"
setup setup-v2 setup-v2-link
setup_rc=$?
check "an update whose leftover \"_\" holds a link is refused: exit 7 (got $setup_rc)" [ $setup_rc = 7 ]
reason=$(check_folder_reason "$updater" "$app_win")
check "Setup's log gives the updater's reason (${reason:-none})" \
  grep -q -F "Refused the folder $app_win: ${reason%.}. Nothing was written" "$work/setup-v2-link.log"
check "the leftover link's target outside stays" \
  bash -c '[ "$(cat "$1")" = "not the application'"'"'s" ]' _ "$work/scratch/kept.txt"
check "v1 still runs" kill -0 "$app_pid"
# Without the link, the check empties the leftover "_" and the update runs.
rm "$app/_/link.txt"

# No /DIR: the update goes where the previous install went.
setup setup-v2 setup-v2
setup_rc=$?
check "v2 installer exits 0 (got $setup_rc; 9: the updater failed)" [ $setup_rc = 0 ]
timing "v2 installed through the updater"
check "the installer ran the updater" grep -q "The updater finished the update" "$work/setup-v2.log"
check "the installer told the updater that no one answers its prompts (/SUPPRESSMSGBOXES)" \
  grep -q -F "Starting the updater: \"$app_win\\Quorvane.exe\" true --unattended" "$work/setup-v2.log"
check "the running v1 was ended" bash -c "! kill -0 $app_pid 2>/dev/null"
check "the running adb tool was ended" bash -c "! kill -0 $adb_pid 2>/dev/null"
# Whatever still runs would keep the uninstaller from its work below.
end_running_jobs "$app_pid" "$adb_pid"
wait "$app_pid" "$adb_pid" 2>/dev/null
bounded 60 wineserver -w

check "the application folder holds exactly v2 (v1-only file and the leftover gone, no \"_\")" \
  holds_exactly "$work/v2" "$app"
check "every file of v2 has the v2 content" \
  diff -r -x unins000.exe -x unins000.dat -x unins-owner.txt "$work/v2" "$app"
check "the uninstaller's files are kept" test -f "$app/unins000.exe" -a -f "$app/unins000.dat"

updater_log=$(find "$WINEPREFIX/drive_c/users" -name 'quorvane-updater-*.log' | head -1)
named_log=$(updater_log_named_by "$work/setup-v2.log")
check "Setup's log names the updater's log (${named_log:-nothing})" \
  test -n "$updater_log" -a "$named_log" = "$updater_log"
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
leftovers=$(leftovers_of Apps quorvane)
check "every file and folder the installers created is gone" test -z "$leftovers"
[ -n "$leftovers" ] && echo "$leftovers" | sed 's/^/    left: /'

# =============================================================================
# Another product: Tallyfox, same script, other defines.
# =============================================================================
if [ "$mode" = 32 ]; then
  echo "--- Tallyfox: an interrupted update repaired, then a plain update, uninstall"
  app_win='C:\Other\Tallyfox'
  app=$(unixpath "$app_win")
  setup tallyfox-v1 tallyfox-v1 "/DIR=$app_win"
  check "Tallyfox v1 installer exits 0" [ $? = 0 ]
  wineserver -w
  check "Tallyfox v1 installed straight into its folder" \
    holds_exactly "$work/tallyfox-v1" "$app"
  # As an update killed while it deleted the old version leaves it: the main
  # executable gone, the rest of v1 and the uninstall log still there.
  rm "$app/Tallyfox.exe"
  setup tallyfox-v2 tallyfox-v2-repair; rc=$?
  check "Tallyfox v2 over the interrupted update exits 0 (got $rc)" [ $rc = 0 ]
  wineserver -w
  check "Setup found the earlier installation by its uninstall log" \
    grep -q -F "Tallyfox's uninstall log is in $app_win, but not Tallyfox.exe" "$work/tallyfox-v2-repair.log"
  check "the Tallyfox folder holds exactly v2 after the repair" \
    holds_exactly "$work/tallyfox-v2" "$app"
  repair_log=$(updater_log_named_by "$work/tallyfox-v2-repair.log")
  check "the updater finished the interrupted update of Tallyfox.exe" \
    grep -q -F "Code path doesn't exist, but the update folder holds $app_win\\_\\Tallyfox.exe" "${repair_log:-/dev/null}"

  setup tallyfox-v2 tallyfox-v2; rc=$?
  check "Tallyfox v2 over v2 exits 0 (got $rc)" [ $rc = 0 ]
  wineserver -w
  check "Setup's texts name Tallyfox" \
    grep -q -F "Tallyfox is installed in $app_win: updating through \"_\"" "$work/tallyfox-v2.log"
  check "Setup's log names nothing Quorvane but the updater's log" \
    bash -c '! grep -v -e "quorvane-updater" "$1" | grep -q -i quorvane' _ "$work/tallyfox-v2.log"
  plain_log=$(updater_log_named_by "$work/tallyfox-v2.log")
  check "the updater waited for Tallyfox.exe and finished" \
    bash -c 'grep -q "Checking for running Tallyfox.exe processes" "$1" && tail -n 1 "$1" | grep -q "Update was successful!"' \
    _ "${plain_log:-/dev/null}"
  check "the Tallyfox folder holds exactly v2" \
    holds_exactly "$work/tallyfox-v2" "$app"
  under_update_folder "$app/unins000.dat" "$app_win" > "$work/tallyfox-under-update.txt"
  check "no path record of Tallyfox's log points under \"_\"" test ! -s "$work/tallyfox-under-update.txt"
  # Quorvane's installer over Tallyfox: neither a first install nor an
  # update of Quorvane, although Tallyfox's AppId begins with Quorvane's.
  expect_refusal "Tallyfox's folder, by Quorvane's installer," setup-v2 quorvane-over-tallyfox "$app_win" \
    "the folder holds the uninstall log (unins000.dat) of another program, whose AppId is $tallyfox_app_id" "$app"
  uninstall "$app_win"
  check "Tallyfox's uninstaller exits 0" [ $? = 0 ]
  leftovers=$(leftovers_of Other tallyfox)
  check "every file and folder the Tallyfox installers created is gone" test -z "$leftovers"
  [ -n "$leftovers" ] && echo "$leftovers" | sed 's/^/    left: /'
  timing "Tallyfox"
fi

# =============================================================================
# Refused folders, and updates that did not finish (32-bit).
# =============================================================================
if [ "$mode" = 32 ]; then
  echo "--- refused folders: a folder of the user's, silently and through the wizard"
  shared_win='C:\Apps2'
  shared=$(unixpath "$shared_win")
  mkdir -p "$shared/OtherApp" "$shared/Photos" "$shared/_"
  cp "$standin" "$shared/OtherApp/other.exe"
  echo "a holiday" > "$shared/Photos/holiday.jpg"
  echo "my notes" > "$shared/notes.txt"
  echo "my scratch" > "$shared/_/my-scratch.txt"
  snapshot "$shared" > "$work/shared-before.txt"
  refusal="Setup cannot install Quorvane into $shared_win: the folder is not empty, and it holds no earlier installation of Quorvane."
  setup setup-v1 refused-silent "/DIR=$shared_win"; rc=$?
  check "a silent first install into a folder of the user's exits 7 (got $rc)" [ $rc = 7 ]
  check "Setup's log says that it refused the folder, and why" \
    grep -q -F "Refused the folder $shared_win: the folder is not empty, and it holds no earlier installation of Quorvane. Nothing was written" \
    "$work/refused-silent.log"
  check "nothing in the folder changed (its _\\my-scratch.txt is there)" \
    same_lines "$work/shared-before.txt" <(snapshot "$shared")

  # An empty drive root, and an empty folder of the system's: never an
  # application folder, since the updater would refuse every update there.
  mkdir -p "$work/empty-drive"
  ln -sfn "$work/empty-drive" "$WINEPREFIX/dosdevices/q:"
  # (Setup itself takes no drive root for {app}; the include refuses a
  # share root as well.)
  setup setup-v1 refused-root '/DIR=Q:\'; rc=$?
  check "a silent first install into an empty drive root fails (exit $rc)" [ $rc != 0 ]
  check "and the drive is still empty" [ -z "$(ls -A "$work/empty-drive")" ]
  rm -f "$WINEPREFIX/dosdevices/q:"
  public_docs=$(unixpath 'C:\users\Public\Documents')
  if [ -d "$public_docs" ] && [ ! -L "$public_docs" ] && [ -z "$(ls -A "$public_docs")" ]; then
    setup setup-v1 refused-system '/DIR=C:\users\Public\Documents'; rc=$?
    check "a silent first install into the empty Public Documents exits 7 (got $rc)" [ $rc = 7 ]
    reason=$(check_folder_reason "$updater" 'C:\users\Public\Documents')
    check "Setup's log gives the reason the updater's check prints (${reason:-none})" \
      grep -q -F "Refused the folder C:\users\Public\Documents: ${reason%.}. Nothing was written" \
      "$work/refused-system.log"
    check "and it stays empty" [ -z "$(ls -A "$public_docs")" ]
  else
    fail "the prefix's Public Documents is not an empty folder of its own"
  fi

  # The wizard: Setup's own question about an existing folder, then the
  # refusal on the folder page; another folder is chosen there.
  chosen_win='C:\Apps3'
  chosen=$(unixpath "$chosen_win")
  bounded 60 wine "$wizard_clicker" 30000 '&Next' 'box:&Yes' 'box:OK' "dir:$chosen_win" '&Next' \
    '&Install' '&Finish' > "$work/wizard-refused.txt" & clicker_pid=$!
  bounded 90 wine "$work/out/setup-v1.exe" "/DIR=$shared_win" "/LOG=$(winpath "$work/refused-wizard.log")"
  rc=$?
  wait $clicker_pid; clicker_rc=$?
  check "the wizard was clicked through, its boxes answered (exit $clicker_rc)" [ $clicker_rc = 0 ]
  sed 's/^/    | /' "$work/wizard-refused.txt"
  check "through the wizard the folder page refuses the folder in a box" \
    grep -q -F "box: $refusal" "$work/wizard-refused.txt"
  check "and Setup installs into the folder chosen then (exit $rc)" [ $rc = 0 ]
  wineserver -w
  check "which holds exactly v1" holds_exactly "$work/v1" "$chosen"
  check "Setup's log tells the refusal and the first install" \
    bash -c 'grep -q -F "Refused the folder $2 on the folder page" "$1" && grep -q -F "First install of Quorvane into $3" "$1"' \
    _ "$work/refused-wizard.log" "$shared_win" "$chosen_win"
  check "nothing in the refused folder changed" \
    same_lines "$work/shared-before.txt" <(snapshot "$shared")

  # A portable copy of Quorvane.exe among the user's files is no earlier
  # installation: no uninstall log, no ownership record.
  stuff_win='C:\Stuff'
  stuff=$(unixpath "$stuff_win")
  mkdir -p "$stuff/Photos"
  echo "my thesis" > "$stuff/thesis.docx"
  echo "a holiday" > "$stuff/Photos/holiday.jpg"
  cp "$standin" "$stuff/OtherTool.exe"
  cp "$standin" "$stuff/Quorvane.exe"
  # The reason says that Setup did not install that Quorvane.exe, and how
  # to proceed; every file is kept, by content.
  expect_refusal "a folder with a stray Quorvane.exe among the user's files" setup-v2 refused-stray-exe \
    "$stuff_win" "the folder holds a Quorvane.exe that Setup did not install (there is neither an uninstall log nor an ownership record of Quorvane in it), and an update would delete everything else in the folder. To replace that copy, install into a new or empty folder and delete the old copy yourself" \
    "$stuff"

  # The user's Downloads, empty: the updater refuses it (a known folder),
  # so Setup does too, with the updater's reason.
  user_dir=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
  downloads_win="C:\\users\\$(basename "$user_dir")\\Downloads"
  downloads=$(unixpath "$downloads_win")
  if [ -d "$downloads" ] && [ ! -L "$downloads" ] && [ -z "$(ls -A "$downloads")" ]; then
    reason=$(check_folder_reason "$updater" "$downloads_win")
    check "the updater's check refuses Downloads (${reason:-no reason})" [ -n "$reason" ]
    expect_refusal "a silent first install into the empty Downloads" setup-v1 refused-downloads \
      "$downloads_win" "${reason%.}" "$downloads"
    check "and Downloads stays empty" [ -z "$(ls -A "$downloads")" ]
  else
    fail "the prefix's Downloads is not an empty folder of its own"
  fi
  timing "refused folders"

  echo "--- links where Setup writes, and a second Setup"
  # {app}\_ a link to a folder outside: Setup would write the new version
  # through it. Refused before anything is written.
  mkdir -p "$work/scratch-folder/resources"
  echo "outside" > "$work/scratch-folder/version.txt"
  echo "outside too" > "$work/scratch-folder/resources/kept.txt"
  snapshot "$work/scratch-folder" > "$work/scratch-folder-before.txt"
  ln -s "$work/scratch-folder" "$chosen/_"
  reason=$(check_folder_reason "$updater" "$chosen_win")
  check "the updater's check refuses the link (${reason:-no reason})" [ -n "$reason" ]
  expect_refusal "an update whose \"_\" is a link to a folder outside" setup-v2 refused-link \
    "$chosen_win" "${reason%.}" "$work/scratch-folder"
  check "the folder outside is untouched by the check and Setup" \
    same_lines "$work/scratch-folder-before.txt" <(snapshot "$work/scratch-folder")
  rm "$chosen/_"
  check "the installation is still exactly v1" holds_exactly "$work/v1" "$chosen"

  # While one Setup of the product runs (its wizard open), a second one
  # says so and stops.
  wine "$work/out/setup-v2.exe" "/LOG=$(winpath "$work/first-setup.log")" & first_pid=$!
  background_pids+=("$first_pid")
  for _ in $(seq 100); do grep -q "Holding the mutex" "$work/first-setup.log" 2>/dev/null && break; sleep 0.2; done
  snapshot "$chosen" > "$work/chosen-before.txt"
  setup setup-v2 second-setup "/DIR=$chosen_win"; rc=$?
  check "a second Setup while the first runs exits 1 (got $rc)" [ $rc = 1 ]
  check "its log says that another Setup is running" \
    grep -q -F "Another Setup of Quorvane is running. Nothing was written; Setup exits with code 1." \
    "$work/second-setup.log"
  check "and nothing in the installation changed" same_lines "$work/chosen-before.txt" <(snapshot "$chosen")
  bounded 60 wine "$wizard_clicker" 30000 'Cancel' 'box:&Yes' > /dev/null; clicker_rc=$?
  check "the first Setup is cancelled (clicker exit $clicker_rc)" [ $clicker_rc = 0 ]
  wait "$first_pid" 2>/dev/null
  wineserver -w
  timing "links and a second Setup"

  echo "--- \"tools\" through \"_\": an integrator's script that keeps ToolsRouted but drops the entry"
  brindle_win='C:\Brindle Notes'
  brindle=$(unixpath "$brindle_win")
  setup brindle-v1 brindle-v1 "/DIR=$brindle_win"
  check "Brindle Notes v1 installs (exit $?)" [ $? = 0 ]
  wineserver -w
  setup brindle-v2-unrouted brindle-unrouted "/DIR=$brindle_win"; rc=$?
  check "the installer that routes tools through \"_\" exits 9 (got $rc)" [ $rc = 9 ]
  check "Setup's log names the [Files] lines that route it" \
    grep -q -F 'This installer put a top-level "tools" folder into the update folder '"$brindle_win"'\_. The updater keeps '"$brindle_win"'\tools, so it could not move it up. The installer'"'"'s [Files] entries must route the payload'"'"'s "tools" to {app}\tools: the payload entry needs Excludes: "\tools", and a second entry installs it: Source: "<PayloadDir>\tools\*"; DestDir: "{app}\tools"' \
    "$work/brindle-unrouted.log"
  check "and says that the updater was not started" \
    bash -c 'grep -q -F "The updater was not started: the earlier version of Brindle Notes is whole" "$1" && ! grep -q "Starting the updater" "$1"' \
    _ "$work/brindle-unrouted.log"
  check "the old version is whole" \
    same_lines <(listing "$work/brindle-v1") <(listing_without_uninstaller "$brindle" | grep -v -E '^\./_(/|$)')
  setup brindle-v2 brindle-v2 "/DIR=$brindle_win"; rc=$?
  check "the corrected installer completes the update (exit $rc)" [ $rc = 0 ]
  wineserver -w
  check "which leaves exactly v2" holds_exactly "$work/brindle-v2" "$brindle"
  timing "tools through _"

  echo "--- updates that did not finish: through the wizard (exit 9) and silently (/DUpdateFailedExitCode=23)"
  # A long temporary folder, as on Windows (C:\Users\<name>\AppData\Local\
  # Temp): the updater's log path that the Finished page shows then needs
  # more than one line.
  long_temp_win='C:\users\Public\Temp\Quorvane-build-agent-with-a-long-temporary-folder'
  mkdir -p "$(unixpath "$long_temp_win")"
  wine reg add 'HKCU\Environment' /v TEMP /t REG_SZ /d "$long_temp_win" /f >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v TMP /t REG_SZ /d "$long_temp_win" /f >/dev/null 2>&1
  bounded 60 wine "$wizard_clicker" 30000 '&Install' 'label:could not be updated' '&Finish' \
    > "$work/wizard-stopped.txt" & clicker_pid=$!
  bounded 90 wine "$work/out/setup-v2-stopped.exe" "/LOG=$(winpath "$work/stopped-wizard.log")"
  rc=$?
  wait $clicker_pid; clicker_rc=$?
  check "the wizard of the update that stops was clicked through (exit $clicker_rc)" [ $clicker_rc = 0 ]
  sed 's/^/    | /' "$work/wizard-stopped.txt"
  check "an update whose updater exits 0 without the success line exits 9 (got $rc)" [ $rc = 9 ]
  check "Setup's log says that the updater did not finish" \
    grep -q -F 'The updater exited with code 0, but its log does not end with "Update was successful!"' \
    "$work/stopped-wizard.log"
  stopped_log=$(tr -d '\r' < "$work/stopped-wizard.log" | sed -n "s/.*The updater's log: //p" | tail -n 1)
  check "Setup's log names the stand-in's log (${stopped_log:-none}) in the long temporary folder" \
    bash -c '[[ "$1" == "$2"\\quorvane-updater-*.log ]]' _ "$stopped_log" "$long_temp_win"
  finished() { sed -n "s/^$1: //p" "$work/wizard-stopped.txt" | tr -d '\r' | head -n 1; }
  check "the Finished page says that Quorvane could not be updated, names the log and ends with the repair" \
    bash -c '[[ "$1" == "Quorvane could not be updated. Its log file tells what went wrong: | $2 | "* &&
              "$1" == *" |  | Running this installer again repairs the installation." ]]' _ "$(finished label)" "$stopped_log"
  check "the whole text fits the label: $(finished text-height) of $(finished height) pixels high" \
    [ "$(finished text-height)" -gt 0 -a "$(finished text-height)" -le "$(finished height)" ]
  check "no line is wider than the label: $(finished text-width) of $(finished width) pixels" \
    [ "$(finished text-width)" -le "$(finished width)" ]
  check "the label lies within the page: bottom $(finished bottom) of $(finished room)" \
    [ "$(finished bottom)" -le "$(finished room)" ]
  run_list_top=$(tr -d '\r' < "$work/wizard-stopped.txt" | sed -n 's/^below: TNewCheckListBox //p')
  check "the [Run] checkbox lies below the text (top ${run_list_top:-none}, text bottom $(finished bottom))" \
    [ -n "$run_list_top" ] && [ "$run_list_top" -ge "$(finished bottom)" ]

  QV_STANDIN_EXIT_CODE=1 setup setup-v2-failed-23 failed-silent; rc=$?
  check "an update whose updater exits 1 exits with /DUpdateFailedExitCode=23 (got $rc)" [ $rc = 23 ]
  check "Setup's log says that the updater failed" \
    grep -q -F "The updater failed with exit code 1" "$work/failed-silent.log"
  failed_log=$(updater_log_named_by "$work/failed-silent.log")
  check "and names the stand-in's log" grep -q "ERRO The stand-in updater fails as asked" "${failed_log:-/dev/null}"

  # An updater built with another base name: Setup runs it under that name
  # and finds its log by it; its exit code 2 is Setup's 10.
  QV_STANDIN_EXIT_CODE=2 setup setup-v2-renamed renamed-in-use; rc=$?
  check "an updater that exits 2 (in use, no one to ask) makes Setup exit 10 (got $rc)" [ $rc = 10 ]
  check "Setup ran the updater by its own base name" \
    grep -q -F 'tallyfox-ledger-updater.exe' "$work/renamed-in-use.log"
  renamed_log=$(tr -d '\r' < "$work/renamed-in-use.log" | sed -n "s/.*The updater's log: //p" | tail -n 1)
  check "and found its log by that name (${renamed_log:-none})" \
    bash -c '[[ "$1" == "$2"\\tallyfox-ledger-updater-*.log ]]' _ "$renamed_log" "$long_temp_win"
  timing "updates that did not finish"

  echo "--- an application that keeps its window, unattended (/VERYSILENT /SUPPRESSMSGBOXES)"
  inuse_win='C:\InUse\Quorvane'
  inuse=$(unixpath "$inuse_win")
  setup setup-v1-windowed inuse-v1 "/DIR=$inuse_win"
  check "the windowed v1 installs (exit $?)" [ $? = 0 ]
  wineserver -w
  wine "$inuse_win\\Quorvane.exe" ignores 120000 0 & inuse_pid=$!
  background_pids+=("$inuse_pid")
  # Its window up before the update looks for it.
  sleep 3
  setup setup-v2 inuse-v2 "/DIR=$inuse_win"; rc=$?
  check "Setup exits 10: the application is running and no one could be asked to close it (got $rc)" [ $rc = 10 ]
  check "Setup's log says so plainly" \
    grep -q -F "The updater stopped before it changed anything (exit code 2): Quorvane is running, and no one could be asked to close it." \
    "$work/inuse-v2.log"
  check "the windowed application still runs" kill -0 "$inuse_pid"
  check "the old version is whole" \
    same_lines <(listing "$work/v1-windowed") <(listing_without_uninstaller "$inuse" | grep -v -E '^\./_(/|$)')
  # (tools, which Setup writes in place, is the new one already)
  check "and has the old content" \
    diff -r -x unins000.exe -x unins000.dat -x unins-owner.txt -x _ -x tools "$work/v1-windowed" "$inuse"
  end_running_jobs "$inuse_pid"; wait "$inuse_pid" 2>/dev/null
  bounded 60 wineserver -w
  timing "an application in use"

  # The real updater of a build for "Tallyfox Ledger" (only its name,
  # executable and helper set): the include learns its base name from it.
  if [ -n "$renamed_real_updater" ]; then
    echo "--- Tallyfox Ledger: installed and updated with its own build of the updater"
    ledger_defines=("/DAppName=Tallyfox Ledger" /DMainExe=TallyfoxLedger.exe "/DAppId={$quorvane_app_id-Ledger")
    make_payload "$work/ledger-v1" 1.0.0 TallyfoxLedger.exe
    make_payload "$work/ledger-v2" 2.0.0 TallyfoxLedger.exe
    compile ledger-v1 1.0.0 "$work/ledger-v1" "$renamed_real_updater" "${ledger_defines[@]}" || die "ISCC Ledger v1"
    compile ledger-v2 2.0.0 "$work/ledger-v2" "$renamed_real_updater" "${ledger_defines[@]}" || die "ISCC Ledger v2"
    ledger_win='C:\Ledger\Tallyfox Ledger'
    ledger=$(unixpath "$ledger_win")
    setup ledger-v1 ledger-v1 "/DIR=$ledger_win"
    check "Tallyfox Ledger v1 installs (exit $?)" [ $? = 0 ]
    wineserver -w
    setup ledger-v2 ledger-v2 "/DIR=$ledger_win"; rc=$?
    check "Tallyfox Ledger v2 updates it with tallyfox-ledger-updater.exe (exit $rc)" [ $rc = 0 ]
    wineserver -w
    check "Setup ran the updater under its base name" \
      grep -q -F 'tallyfox-ledger-updater.exe' "$work/ledger-v2.log"
    ledger_log=$(updater_log_named_by "$work/ledger-v2.log")
    check "Setup names its log, tallyfox-ledger-updater-*.log (${ledger_log:-none})" \
      bash -c '[[ "$(basename "$1")" == tallyfox-ledger-updater-*.log ]]' _ "$ledger_log"
    check "which ends with \"Update was successful!\"" \
      bash -c 'tr -d "\r" < "$1" | grep -v "^$" | tail -n 1 | grep -q "Update was successful!"' _ "${ledger_log:-/dev/null}"
    check "the folder holds exactly v2" holds_exactly "$work/ledger-v2" "$ledger"
    uninstall "$ledger_win"
    check "and its uninstaller removes everything (exit $?)" test -z "$(leftovers_of Ledger 'tallyfox ledger')"
    timing "Tallyfox Ledger"
  fi
fi

timing "checked"
echo "round trip ($mode-bit): $failures failure(s)"
[ $failures = 0 ] || exit 1
# Kept for a look after a failure; a 64-bit prefix is 1.3 GB.
wineserver -k 2>/dev/null; wineserver -w
rm -rf "$work/prefix"
