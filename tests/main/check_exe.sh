#!/usr/bin/env bash
# The shipped program must start on a clean Windows: it may import only the
# system's own DLLs, and it stays small.
#   check_exe.sh EXE [WORD...]
# Each WORD, when given, must not be anywhere in the file's bytes, in any
# letter case, as ASCII or as UTF-16 (a build for another product holds no
# name of the default one).
set -euo pipefail
exe=$1; shift
allowed='kernel32.dll|user32.dll|comctl32.dll|psapi.dll|msvcrt.dll|advapi32.dll|shell32.dll|gdi32.dll|ntdll.dll'
headers=$(i686-w64-mingw32-objdump -p -f "$exe")
dlls=$(echo "$headers" | awk '/DLL Name/{print tolower($3)}')
[ -n "$dlls" ] || { echo "no imports found in $exe"; exit 1; }
bad=$(echo "$dlls" | grep -vxE "$allowed" || true)
if [ -n "$bad" ]; then
  echo "$exe imports non-system DLLs: $bad"
  exit 1
fi
grep -q 'file format pei-i386' <<<"$headers" || { echo "$exe is not 32-bit x86"; exit 1; }
grep -qE '^Subsystem.*Windows GUI' <<<"$headers" || { echo "$exe is not windowed"; exit 1; }
size=$(stat -c %s "$exe")
[ "$size" -le 1048576 ] || { echo "$exe is $size bytes, more than 1 MiB"; exit 1; }
for word in "$@"; do
  utf16=$(sed 's/./&\\x00/g' <<<"$word")
  for pattern in "$word" "$utf16"; do
    if LC_ALL=C grep -a -i -q -P "$pattern" "$exe"; then
      echo "$exe holds \"$word\" ($( [ "$pattern" = "$word" ] && echo ASCII || echo UTF-16))"
      exit 1
    fi
  done
done
echo "imports: $(echo $dlls); size: $size bytes${1:+; holds none of: $*}"
