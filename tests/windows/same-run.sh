#!/usr/bin/env bash
# Runs one scenario twice, natively and under Wine with the Windows build, and passes when the
# Windows run passes and prints exactly what the native run prints: the same transcript, the same
# number of host calls. (Wine's console adds a carriage return to each line; it is dropped.)
# Usage: same-run.sh SCENARIO NATIVE_HOSTSIM NATIVE_CLIENT WINE_RUN WINDOWS_HOSTSIM WINDOWS_CLIENT
#                    [HOSTSIM_RUN_OPTIONS...]   (given to both runs, e.g. --fail-call 2)
set -uo pipefail
scenario=$1 native_hostsim=$2 native_client=$3 wine_run=$4 windows_hostsim=$5 windows_client=$6
shift 6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$native_hostsim" run "$scenario" --client "$native_client" "$@" >"$work/native" 2>"$work/native.err"
native_status=$?
"$wine_run" "$windows_hostsim" run "$scenario" --client "$windows_client" "$@" >"$work/wine.raw" 2>"$work/wine.err"
wine_status=$?
tr -d '\r' <"$work/wine.raw" >"$work/wine"

cat "$work/wine"
cat "$work/wine.err" >&2
status=0
if [ "$wine_status" -ne 0 ]; then
  echo "FAIL the Windows run ends with status $wine_status" >&2
  status=1
fi
if [ "$wine_status" -ne "$native_status" ]; then
  echo "FAIL the native run ends with status $native_status, the Windows run with $wine_status" >&2
  status=1
fi
if ! diff -u --label native --label windows "$work/native" "$work/wine" >"$work/diff"; then
  echo "FAIL the Windows run prints other lines than the native run:" >&2
  cat "$work/diff" >&2
  status=1
fi
exit $status
