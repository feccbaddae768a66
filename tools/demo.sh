#!/usr/bin/env bash
# The demo: builds the plug-in and hostsim, then runs the example scenarios on the example book.
# The changed documents are written to out/demo; for each one the demo prints a unified diff of
# `hostsim show` before and after (a new document against nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/check-packages.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc 2>/dev/null || echo 2)"
out=out/demo
rm -rf "$out"; mkdir -p "$out"
shopt -s nullglob
scenarios=(examples/*.scenario.json examples/odf/*.scenario.json)
if [ "${#scenarios[@]}" -eq 0 ]; then
  echo "No demo scenarios yet; the example documents:"
  for f in examples/*.hdoc examples/*.hbook; do build/ci/bin/hostsim show "$f"; done
  exit 0
fi
hostsim=build/ci/bin/hostsim
# showOf FILE: the structure of FILE without its first line (which names the file itself).
showOf() { [ -e "$1" ] && "$hostsim" show "$1" | tail -n +2 || true; }
# The run that shows the most (dialogs, variables, marks) is also written as a page.
report_of=examples/3-set-variables.scenario.json
for s in "${scenarios[@]}"; do
  echo "== $s =="
  report=()
  [ "$s" = "$report_of" ] && report=(--report "$out/report.html")
  log=$out/$(basename "$s" .scenario.json).log
  "$hostsim" run "$s" --save "$out" "${report[@]}" | tee "$log"
  # Every document the run saved below $out, as the example it started from.
  grep '^hostsim: saved ' "$log" | sed 's/^hostsim: saved //' | while read -r saved; do
    before=$(dirname "$s")/${saved#"$out"/}
    name=${before#examples/}
    was="$name before"
    [ -e "$before" ] || was="(a new document)"
    echo "-- what changed in $name (hostsim show, before and after) --"
    diff -u --label "$was" --label "$name after" <(showOf "$before") <(showOf "$saved") || true
  done
done
echo "Changed documents are in $out"
if [ -f "$out/report.html" ]; then
  echo "The run of $report_of as a page (open it in a browser): $out/report.html"
fi
