#!/usr/bin/env bash
# The shipped program must start on a clean Windows: it may import only the
# system's own DLLs, and it stays small.
set -euo pipefail
exe=$1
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
echo "imports: $(echo $dlls); size: $size bytes"
