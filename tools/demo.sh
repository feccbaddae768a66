#!/usr/bin/env bash
# The demo: builds the plug-in and hostsim, then runs the example scenarios on the example book.
# The changed documents are written to out/demo; for each one the demo prints a unified diff of
# `hostsim show` before and after (a new document against nothing).
set -euo pipefail
usage() {
  cat <<'USAGE'
usage: tools/demo.sh
Builds the plug-in and hostsim (the ci preset), then runs the example scenarios of examples/ on a
copy of the example book as git tracks it (out/examples), whatever was done to examples/ by hand.
Writes the changed documents to out/demo and prints, for each, what changed (hostsim show, before
and after); the run of 3-set-variables also as a page, out/demo/report.html.
USAGE
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
tools/check-packages.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc 2>/dev/null || echo 2)"
out=out/demo
rm -rf "$out"; mkdir -p "$out"
# The scenarios start from the examples as git tracks them.
ex=out/examples
tools/tracked-examples.sh "$ex"
shopt -s nullglob
scenarios=("$ex"/*.scenario.json "$ex"/odf/*.scenario.json)
if [ "${#scenarios[@]}" -eq 0 ]; then
  echo "No demo scenarios yet; the example documents:"
  for f in "$ex"/*/*.hdoc "$ex"/*/*.hbook; do build/ci/bin/hostsim show "$f"; done
  exit 0
fi
hostsim=build/ci/bin/hostsim
# showOf FILE: the structure of FILE without its first line (which names the file itself).
showOf() { [ -e "$1" ] && "$hostsim" show "$1" | tail -n +2 || true; }
# The run that shows the most (dialogs, variables, marks) is also written as a page.
report_of=$ex/3-set-variables.scenario.json
for s in "${scenarios[@]}"; do
  echo "== examples/${s#"$ex"/} =="
  report=()
  [ "$s" = "$report_of" ] && report=(--report "$out/report.html")
  log=$out/$(basename "$s" .scenario.json).log
  "$hostsim" run "$s" --save "$out" "${report[@]}" | tee "$log"
  # Every document the run saved below $out, as the example it started from.
  grep '^hostsim: saved ' "$log" | sed 's/^hostsim: saved //' | while read -r saved; do
    before=$(dirname "$s")/${saved#"$out"/}
    name=${before#"$ex"/}
    was="$name before"
    [ -e "$before" ] || was="(a new document)"
    echo "-- what changed in $name (hostsim show, before and after) --"
    diff -u --label "$was" --label "$name after" <(showOf "$before") <(showOf "$saved") || true
  done
done
echo "Changed documents are in $out"
if [ -f "$out/report.html" ]; then
  echo "The run of examples/${report_of#"$ex"/} as a page (open it in a browser): $out/report.html"
fi
