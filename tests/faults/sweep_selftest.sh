#!/usr/bin/env bash
# The sweep's own checks, against a stand-in for hostsim that misbehaves on purpose at given
# fault points: each kind of bad ending must be reported, and good endings must not be.
# usage: sweep_selftest.sh FAULTSWEEP
set -euo pipefail
sweep=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/suite"
echo '{}' >"$work/suite/one.scenario.json"
# The plug-in's file: its texts are zero-terminated strings in it.
printf 'junk\0Known message.\0A lead of a text: \0' >"$work/plugin.so"
printf 'demo\t%s\t%s\town\n' "$work/suite" "$work/plugin.so" >"$work/manifest"

cat >"$work/hostsim" <<'FAKE'
#!/usr/bin/env bash
k=0
while [ $# -gt 0 ]; do
  [ "$1" = --fail-call ] && k=$2
  shift
done
counts() {  # counts ENTERED RETURNED HELD
  echo "hostsim: host calls: 8" >&2
  echo "hostsim: callbacks entered: $1, returned: $2, failed: 0" >&2
  echo "hostsim: host memory blocks held: $3" >&2
}
echo "> connect: ApiClientInit -> 0"
case $k in
  1) kill -SEGV $$ ;;
  2) sleep 30 ;;
  3) echo "==1==ERROR: AddressSanitizer: heap-use-after-free" >&2; exit 1 ;;
  4) counts 3 2 0; exit 0 ;;
  5) echo 'alert note "garbage \x01 text" -> accepted' ;;
  6) echo 'alert note "A lead of a text: and a value" -> accepted' ;;
  7) echo 'alert note "Known message." -> accepted' ;;
  8) counts 2 2 1; exit 0 ;;
  *) echo 'alert note "the fault-free run" -> accepted' ;;
esac
echo "> quit"
counts 2 2 0
FAKE
chmod +x "$work/hostsim"

status=0
"$sweep" --hostsim "$work/hostsim" --manifest "$work/manifest" --errors -1 --timeout 3 \
  --jobs 4 >"$work/out" || status=$?
cat "$work/out"
failures=0
expect() {  # expect PATTERN: a line of the sweep's output matches
  grep -qE -- "$1" "$work/out" || { echo "MISSING: $1"; failures=$((failures + 1)); }
}
reject() {
  ! grep -qE -- "$1" "$work/out" || { echo "UNEXPECTED: $1"; failures=$((failures + 1)); }
}
expect '^FAIL demo/one.scenario.json --fail-call 1 .*: crashed \(signal 11\)'
expect '^FAIL demo/one.scenario.json --fail-call 2 .*: hung'
expect '^FAIL demo/one.scenario.json --fail-call 3 .*: sanitizer report'
expect '^FAIL demo/one.scenario.json --fail-call 4 .*: 1 call\(s\) into the plug-in never returned'
expect '^FAIL demo/one.scenario.json --fail-call 5 .*: a note that is none of the plug-in.s texts'
expect '^FAIL demo/one.scenario.json --fail-call 8 .*: 1 block\(s\) of host memory never released'
reject 'fail-call (6|7) '
reject 'fail-from'
# 8 calls: the fault-free run, 8 single faults, every call failing from 1, 4 and 8 on.
expect '^fault sweep: 1 scenarios, 12 runs, 6 failures$'
[ "$status" = 1 ] || { echo "exit status $status, not 1"; failures=$((failures + 1)); }

# A budget of 6 faulted runs leaves room for 3 values of K (and the 3 of --fail-from): 1, 4, 8.
"$sweep" --hostsim "$work/hostsim" --manifest "$work/manifest" --errors -1 --timeout 3 \
  --budget 6 >"$work/out" || true
cat "$work/out"
expect '^FAIL demo/one.scenario.json --fail-call 1 '
expect '^FAIL demo/one.scenario.json --fail-call 4 '
expect '^FAIL demo/one.scenario.json --fail-call 8 '
reject 'fail-call (2|3|5|6|7) '
expect '^fault sweep: 1 scenarios, 7 runs, 3 failures \(K sampled on 1 scenarios with more than 3 host calls\)$'
[ $failures = 0 ] && echo "the sweep reports what it must"
exit $((failures > 0))
