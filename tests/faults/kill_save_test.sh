#!/usr/bin/env bash
# A hostsim killed (SIGKILL) while it saves a document leaves the previous file as it was, whether
# the kill comes halfway through writing or between writing and the rename; the next save then
# completes. The save stops at those points through hostsim's HOSTSIM_SAVE_PAUSE test hook.
# usage: kill_save_test.sh HOSTSIM PLUG-IN SUITE-FOLDER (tests/scenarios/shell)
set -euo pipefail
hostsim=$1
client=$2
suite=$3
scenario=$suite/delete-at-start.scenario.json
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
target=$work/out/start.hdoc
previous='{"hdoc": 1, "text": ["the previous version"]}'
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

save() {  # save [HOOK]: the scenario's run, saving below $work/out
  (cd "$suite" && HOSTSIM_SAVE_PAUSE=${1:-} exec "$hostsim" run "$scenario" --client "$client" \
    --save "$work/out" >"$work/log" 2>&1)
}

for point in half before-rename; do
  before=$failures
  mkdir -p "$work/out"
  printf '%s\n' "$previous" >"$target"
  rm -f "$work/paused" "$target".tmp-hostsim*
  hook=$work/paused
  [ $point = half ] && hook="$work/paused:half"
  save "$hook" &
  pid=$!
  for _ in $(seq 1 600); do
    [ -e "$work/paused" ] && break
    sleep 0.1
  done
  [ -e "$work/paused" ] || fail "$point: the save never reached the pause"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$(cat "$target")" = "$previous" ] || fail "$point: the previous file was changed by the killed save"
  [ -e "$target.tmp-hostsim" ] || fail "$point: no temporary file: the kill did not hit the save"
  [ $failures != "$before" ] || echo "killed $point: the previous file is intact"
done

# A save that runs to its end replaces the file. The temporary file the killed one left is not
# this save's own: it stays as it is, and the save writes through a fresh one of its own.
left=$(cat "$target.tmp-hostsim")
save || fail "the complete save failed: $(cat "$work/log")"
cmp -s "$target" "$suite/delete-at-start.saved.hdoc" || fail "the saved file is not the expected one"
[ "$(cat "$target.tmp-hostsim")" = "$left" ] || fail "the file the killed save left was changed"
[ "$(ls "$target".tmp-hostsim* | wc -l)" = 1 ] || fail "a temporary file is left after a complete save"

[ $failures = 0 ] || exit 1
echo "kill while saving: the previous file stays intact"
