#!/usr/bin/env bash
# The demo: builds the plug-in and hostsim, then runs the example scenarios on the example book.
# The changed documents are written to out/demo.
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
# The run that shows the most (dialogs, variables, marks) is also written as a page.
report_of=examples/3-set-variables.scenario.json
for s in "${scenarios[@]}"; do
  echo "== $s =="
  report=()
  [ "$s" = "$report_of" ] && report=(--report "$out/report.html")
  build/ci/bin/hostsim run "$s" --save "$out" "${report[@]}"
done
echo "Changed documents are in $out"
if [ -f "$out/report.html" ]; then
  echo "The run of $report_of as a page (open it in a browser): $out/report.html"
fi
