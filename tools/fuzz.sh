#!/usr/bin/env bash
# Runs the libFuzzer targets of tests/fuzz (preset fuzz), all at once, each for a fixed time.
#   tools/fuzz.sh --short            25 s each (what tools/test.sh runs)
#   tools/fuzz.sh --long [SECONDS]   each for SECONDS (default 3600), on as many jobs as cores
#   tools/fuzz.sh ... TARGET...      only these (file, scenario, dialog, plugin)
# The working corpora grow in build/fuzz/corpus/<target> (seeded from tests/fuzz/corpus/<target>
# and the files of the scenario suites); a finding is written to build/fuzz/findings/ and the
# script fails. Each target's last libFuzzer line (executions, corpus) is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=25
jobs=1
case "${1:-}" in
  --short) shift ;;
  --long)
    shift
    seconds=3600
    if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
    ;;
  *) echo "usage: tools/fuzz.sh --short | --long [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(file scenario dialog plugin)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

build=build/fuzz
mkdir -p "$build/findings"
seed() {  # seed TARGET FILES...: copies the files into the target's working corpus
  local dir="$build/corpus/$1"; shift
  mkdir -p "$dir"
  [ $# -gt 0 ] && cp -f "$@" "$dir/" 2>/dev/null || true
}
mapfile -t docs < <(find tests examples -name '*.hdoc' -o -name '*.hbook' 2>/dev/null | sort)
mapfile -t scenarios < <(find tests examples -name '*.scenario.json' 2>/dev/null | sort)
for t in "${targets[@]}"; do
  mapfile -t own < <(find "tests/fuzz/corpus/$t" -type f 2>/dev/null)
  seed "$t" "${own[@]}"
done
seed file "${docs[@]}"
seed scenario "${scenarios[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
pids=()
for t in "${targets[@]}"; do
  dict=()
  [ "$t" = file ] || [ "$t" = scenario ] && dict=(-dict=tests/fuzz/json.dict)
  "$build/bin/fuzz_$t" "$build/corpus/$t" "${dict[@]}" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t-" >"$build/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FINDING; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$t.log" | grep -o '[0-9]*$' || echo '?')
  corpus=$(find "$build/corpus/$t" -type f | wc -l)
  echo "fuzz $t: $result, $runs executions in ${seconds} s, corpus $corpus"
  [ $result = ok ] || tail -40 "$build/fuzz_$t.log"
done
exit $status
