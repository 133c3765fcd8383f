#!/usr/bin/env bash
# The resources that ended up in the built program: dialog 1001, the
# manifest, icon group 101 and the version information, compared with what
# the program promises.
#   check_resources.sh WINDRES FILE EXPECTED [SED_SCRIPT]
# FILE is the program, or a compiled resource script (.res, COFF) of another
# build; SED_SCRIPT, when given, is applied to EXPECTED first: the
# differences that build is meant to have.
set -euo pipefail
windres=$1 file=$2 expected=$3 edits=${4:-}
dump=$(mktemp) want=$(mktemp)
trap 'rm -f "$dump" "$want"' EXIT
format=()
case $file in *.res|*.obj) format=(-J coff) ;; esac
"$windres" "${format[@]}" -i "$file" -O rc > "$dump"
if [ -n "$edits" ]; then sed -f "$edits" "$expected" > "$want"; else cp "$expected" "$want"; fi
# Of each icon image keep the first line: the PNG or DIB header, which gives
# its size and its 32 bits per pixel; the pixels say nothing here.
actual=$(awk '
  /^[0-9]+ 3 \/\* RT_ICON \*\/$/ { print; skip = 1; line = 0; next }
  skip && /^END$/ { skip = 0; print "  ..."; print; next }
  skip { if (line++ < 2) print; next }
  { print }' "$dump" | sed -n '/^\/\* Type: icon/,$p')
if ! diff -u "$want" <(printf '%s\n' "$actual"); then
  echo "resources of $file differ from $expected${edits:+ as $edits changes it}" >&2
  exit 1
fi
echo "resources match"
