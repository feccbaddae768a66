#!/usr/bin/env bash
# Checks what a Windows module shows the loader: that it is a 32-bit x86 image, its exports, exactly,
# and that it imports system DLLs only (the C++ runtime is linked in statically).
# Usage: check-pe-links.sh OBJDUMP FILE [EXPORT...]   (no EXPORT: the module exports nothing)
set -euo pipefail
objdump=$1
file=$2
shift 2
expected=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
system_dlls="kernel32.dll msvcrt.dll user32.dll shell32.dll"

dump=$("$objdump" -p "$file")
# The export names: the lines after the name pointer table's heading, up to the next blank line.
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print $NF}' \
  <<<"$dump" | sort)
imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$dump" | sort -u)

status=0
if grep -q "file format pei-i386" <<<"$dump"; then
  echo "ok   $file is a 32-bit x86 image"
else
  echo "FAIL $file is no 32-bit x86 image: $(grep -m1 'file format' <<<"$dump")"
  status=1
fi
if [ "$exports" != "$expected" ]; then
  echo "FAIL $file exports [$(echo $exports)], expected [$(echo $expected)]"
  status=1
else
  echo "ok   $file exports [$(echo $exports)]"
fi
if [ -z "$imports" ]; then
  echo "FAIL $file: no import table found"
  status=1
fi
for dll in $imports; do
  if [[ " $system_dlls " == *" $dll "* ]]; then
    echo "ok   $file imports $dll"
  else
    echo "FAIL $file imports $dll, which is no system DLL"
    status=1
  fi
done
exit $status
