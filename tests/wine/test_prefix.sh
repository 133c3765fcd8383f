# A fresh Wine prefix of a test script's own, sourced by the scripts that run
# one test program in it (tests/process/kill_64bit.sh,
# tests/update/system_folders_e2e.sh). The sourcing script sets work (the
# folder of its run) and wine_dir (the build tree's Wine folder, whose
# template prefix is copied).
#
# Should the program under test ever delete where it must not, only this
# prefix and the run's scratch folders can suffer: HOME is a scratch folder
# and no link of the prefix leads out of it (deleting through a Unix link
# under Wine deletes its target).
source "$(dirname "${BASH_SOURCE[0]}")/../support/options.sh"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEARCH WINEPREFIX

end_test_prefix() { # ends every process of the prefix and its wineserver
  if [ -d "$work/prefix" ]; then
    WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
    WINEPREFIX="$work/prefix" wineserver -w 2>/dev/null
  fi
}

# fresh_test_prefix fresh|fresh64: empties $work (made absolute), makes
# $work/home the HOME and $work/prefix a copy of the 32-bit or 64-bit template
# (see prefix.sh), exports WINEPREFIX and ends the prefix on exit. Stops the
# script when any of it fails.
fresh_test_prefix() {
  trap end_test_prefix EXIT
  rm -rf "$work" && mkdir -p "$work/home" || exit 1
  work=$(cd "$work" && pwd)
  export HOME="$work/home"
  bash "$(dirname "${BASH_SOURCE[0]}")/prefix.sh" "$wine_dir" "$1" "$work/prefix" >/dev/null \
    || { echo "no prefix ($1)"; exit 1; }
  export WINEPREFIX="$work/prefix"
  # The template's profile folders are real folders already; Wine makes a few
  # more links (such as AppData's Templates): real folders instead.
  find "$WINEPREFIX/drive_c" -type l -print0 | while IFS= read -r -d '' link; do
    rm -f "$link" && mkdir -p "$link"
  done
  if [ -n "$(find "$WINEPREFIX/drive_c" -type l)" ]; then echo "links left in $WINEPREFIX"; exit 1; fi
}

# Starts the prefix's wineserver and services, detached from the script's
# streams (or ctest would wait for them to close its output pipe).
boot_test_prefix() {
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot </dev/null >/dev/null 2>&1
}

# The profile folder of the prefix's user (drive_c/users/<user>).
profile_folder() {
  local p
  for p in "$WINEPREFIX"/drive_c/users/*; do
    [ "$(basename "$p")" = Public ] || { echo "$p"; return 0; }
  done
  echo "no profile in $WINEPREFIX" >&2
  return 1
}

# The prefix variant whose Documents and Desktop are links into HOME, as Wine
# makes them in a new prefix, here into the scratch HOME of fresh_test_prefix.
# Fails unless each link leads into that HOME.
link_shell_folders_into_home() {
  local profile name target
  profile=$(profile_folder) || return 1
  case "$HOME" in "$work"/*) ;; *) echo "HOME $HOME is no scratch folder of $work"; return 1 ;; esac
  for name in Documents Desktop; do
    rm -rf "${profile:?}/$name" && mkdir -p "$HOME/$name" && ln -s "$HOME/$name" "$profile/$name" || return 1
    target=$(readlink -f "$profile/$name")
    case "$target" in "$HOME"/*) ;; *) echo "$profile/$name leads to $target, outside $HOME"; return 1 ;; esac
  done
}
