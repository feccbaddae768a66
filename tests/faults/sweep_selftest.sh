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
# A document of the scenario, as it is before every run.
echo '{"hdoc": 1, "text": ["Hello"]}' >"$work/suite/doc.hdoc"
# The plug-in's file: its texts are zero-terminated strings in it.
printf 'junk\0Known message.\0A lead of a text: \0' >"$work/plugin.so"
printf 'demo\t%s\t%s\town\n' "$work/suite" "$work/plugin.so" >"$work/manifest"

cat >"$work/hostsim" <<'FAKE'
#!/usr/bin/env bash
k=0 from=0 save=
while [ $# -gt 0 ]; do
  [ "$1" = --fail-call ] && k=$2
  [ "$1" = --fail-from ] && from=$2
  [ "$1" = --save ] && save=$2
  shift
done
dialogs=0
[ "$from" != 0 ] && dialogs=1  # a host failing every call cannot close a dialog: no failure
counts() {  # counts ENTERED RETURNED HELD [DIALOGS]
  echo "hostsim: host calls: 13" >&2
  echo "hostsim: callbacks entered: $1, returned: $2, failed: 0" >&2
  echo "hostsim: host memory blocks held: $3" >&2
  echo "hostsim: dialogs left open: ${4:-$dialogs}" >&2
}
saves() {  # saves JSON [FILE]: the run changed doc.hdoc (or FILE) into this, and opened it again
  mkdir -p "$save"
  echo "$1" >"$save/${2:-doc.hdoc}"
  echo "hostsim: saved documents reopened: 1" >&2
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
  9) counts 2 2 0 1; exit 0 ;;
  10) saves '{"hdoc": 1, "text": ["Hell"]}'; echo 'alert note "Known message." -> accepted' ;;
  11) saves '{"hdoc": 1, "colors": [{"name": "red", "cmyk": [0, 100, 100, 0]}], "text": ["Hello"]}'
      echo 'alert note "Processing ended." -> accepted' ;;
  12) saves '{"hdoc": 1, "text": ["Hello"], "props": {"32": 1, "388": 1}}'
      echo 'alert note "Processing ended." -> accepted' ;;
  13) saves 'not OpenDocument' doc.fodt; echo 'alert note "Processing ended." -> accepted' ;;
  *) echo 'alert note "Processing ended." -> accepted' ;;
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
expect '^FAIL demo/one.scenario.json --fail-call 9 .*: 1 dialog\(s\) left open after Quit'
expect '^FAIL demo/one.scenario.json --fail-call 10 .*: doc.hdoc: the visible text differs from before the run'
expect '^FAIL demo/one.scenario.json --fail-call 11 .*: "Processing ended.", but not as the fault-free run left it: doc.hdoc'
expect '^FAIL demo/one.scenario.json --fail-call 13 .*: a saved document does not load: doc.fodt'
reject 'fail-call (6|7|12) '
reject 'fail-from'
# 13 calls: the fault-free run, 13 single faults, every call failing from 1, 7 and 13 on. The
# run of K = 11 shows the fault-free transcript with a document changed. Four runs (K = 10 to 13)
# save a document, which hostsim says it opened again.
expect '^fault sweep: 1 scenarios, 17 runs, 10 failures, 1 documents changed unseen, 4 saved documents reopened$'
[ "$status" = 1 ] || { echo "exit status $status, not 1"; failures=$((failures + 1)); }

# A budget of 6 faulted runs leaves room for 3 values of K (and the 3 of --fail-from): 1, 7, 13.
"$sweep" --hostsim "$work/hostsim" --manifest "$work/manifest" --errors -1 --timeout 3 \
  --budget 6 >"$work/out" || true
cat "$work/out"
expect '^FAIL demo/one.scenario.json --fail-call 1 '
expect '^FAIL demo/one.scenario.json --fail-call 13 '
reject 'fail-call ([2-689]|1[0-2]) '
expect '^fault sweep: 1 scenarios, 7 runs, 2 failures, 0 documents changed unseen, 1 saved documents reopened \(K sampled on 1 scenarios with more than 3 host calls\)$'
[ $failures = 0 ] && echo "the sweep reports what it must"
exit $((failures > 0))
