#!/usr/bin/env bash
# The resources that ended up in the built program: dialog 1001, the
# manifest, icon group 101 and the version information, compared with what
# the program promises.
#   check_resources.sh WINDRES EXE EXPECTED
set -euo pipefail
windres=$1 exe=$2 expected=$3
dump=$(mktemp)
trap 'rm -f "$dump"' EXIT
"$windres" -i "$exe" -O rc > "$dump"
# Of each icon image keep the first line: the PNG or DIB header, which gives
# its size and its 32 bits per pixel; the pixels say nothing here.
actual=$(awk '
  /^[0-9]+ 3 \/\* RT_ICON \*\/$/ { print; skip = 1; line = 0; next }
  skip && /^END$/ { skip = 0; print "  ..."; print; next }
  skip { if (line++ < 2) print; next }
  { print }' "$dump" | sed -n '/^\/\* Type: icon/,$p')
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
  echo "resources of $exe differ from $expected" >&2
  exit 1
fi
echo "resources match"
