#!/usr/bin/env bash
# Runs the libFuzzer targets of tests/fuzz (preset fuzz), all at once.
#   tools/fuzz.sh --short                 25 s each, one process each (what tools/test.sh runs)
#   tools/fuzz.sh --long [SECONDS]        each for SECONDS (default 3600), with several processes
#                                         per target sharing its corpus
#   tools/fuzz.sh --long --runs N         each until N executions in all (or 6 hours)
#   tools/fuzz.sh ... TARGET...           only these (file, scenario, dialog, plugin, services, odf,
#                                         save_targets)
# FUZZ_WORKERS="file=7 scenario=3" sets the processes of a target in a long run (default: the cores
# shared evenly). The working corpora grow in build/fuzz/corpus/<target>, seeded from
# tests/fuzz/corpus/<target> and the files of the scenario suites; a finding is written to
# build/fuzz/findings/ and the script fails. At the end one line per target gives executions,
# time and corpus size. The odf target is seeded with the documents LibreOffice authors for
# tests/odf/corpus too.
# fuzz_odf also reads each input as a program that builds a valid document (deep nesting, long
# repetitions; seeds in tests/fuzz/corpus/odf), with tests/fuzz/odf.dict for its raw inputs and an
# RSS limit of 2 GB: a file that makes the reader hold far more than it holds ends the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=25
runs=0
long=0
case "${1:-}" in
  --short) shift ;;
  --long)
    shift
    long=1
    seconds=3600
    if [ "${1:-}" = --runs ]; then runs=${2:?--runs needs a number}; seconds=21600; shift 2; fi
    if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
    ;;
  *) echo "usage: tools/fuzz.sh --short | --long [SECONDS | --runs N] [TARGET...]" >&2; exit 2 ;;
esac
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(file scenario dialog plugin services odf save_targets)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

build=build/fuzz
mkdir -p "$build/findings" "$build/logs"
seed() {  # seed TARGET FILES...: copies the files into the target's working corpus, by content
  local dir="$build/corpus/$1" f; shift
  mkdir -p "$dir"
  for f in "$@"; do cp -f "$f" "$dir/$(sha1sum <"$f" | cut -c1-40)"; done
}
mapfile -t docs < <(find tests examples \( -name '*.hdoc' -o -name '*.hbook' \) 2>/dev/null | sort)
mapfile -t scenarios < <(find tests examples -name '*.scenario.json' 2>/dev/null | sort)
mapfile -t odfs < <(find tests examples \( -name '*.fodt' -o -name '*.odt' -o -name '*.odm' \) 2>/dev/null | sort)
for t in "${targets[@]}"; do
  mapfile -t own < <(find "tests/fuzz/corpus/$t" -type f 2>/dev/null)
  seed "$t" "${own[@]}"
done
seed file "${docs[@]}"
seed scenario "${scenarios[@]}"
# The documents LibreOffice authors through UNO (tests/odf/corpus), built once into the fuzz
# build where LibreOffice and python3-uno are at hand.
lo=$build/libreoffice-corpus
if [ ! -d "$lo" ] && command -v soffice >/dev/null && /usr/bin/python3 -c 'import uno' 2>/dev/null; then
  /usr/bin/python3 tests/odf/corpus/make_corpus.py "$lo" >/dev/null 2>&1 || rm -rf "$lo"
fi
mapfile -t authored < <(find "$lo" \( -name '*.fodt' -o -name '*.odt' -o -name '*.odm' \) 2>/dev/null | sort)
seed odf "${odfs[@]}" "${authored[@]}"

workersOf() {
  local w=1
  if [ $long = 1 ]; then
    w=$(( $(nproc) / ${#targets[@]} ))
    for kv in ${FUZZ_WORKERS:-}; do [ "${kv%%=*}" = "$1" ] && w=${kv#*=}; done
  fi
  [ "$w" -ge 1 ] || w=1
  echo "$w"
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
rm -f "$build"/logs/*.log
declare -A pidsOf
start=$(date +%s)
for t in "${targets[@]}"; do
  dict=()
  if [ "$t" = file ] || [ "$t" = scenario ]; then dict=(-dict=tests/fuzz/json.dict); fi
  if [ "$t" = odf ]; then dict=(-dict=tests/fuzz/odf.dict); fi
  rss=4096
  if [ "$t" = odf ]; then rss=2048; fi
  # The plug-in and services targets read a call sequence from their input: longer inputs are
  # longer sessions.
  maxLen=8192
  if [ "$t" = plugin ] || [ "$t" = services ]; then maxLen=16384; fi
  w=$(workersOf "$t")
  limit=()
  [ "$runs" -gt 0 ] && limit=(-runs=$(( (runs + w - 1) / w )))
  for i in $(seq 1 "$w"); do
    "$build/bin/fuzz_$t" "$build/corpus/$t" "${dict[@]}" "${limit[@]}" -max_total_time="$seconds" \
      -timeout=20 -rss_limit_mb=$rss -max_len=$maxLen -print_final_stats=1 -seed=$((start + i)) \
      -artifact_prefix="$build/findings/$t-" >"$build/logs/$t.$i.log" 2>&1 &
    pidsOf[$t]="${pidsOf[$t]:-} $!"
  done
done
status=0
for t in "${targets[@]}"; do
  result=ok
  for pid in ${pidsOf[$t]}; do wait "$pid" || result=FINDING; done
  [ $result = ok ] || status=1
  # A process that found something prints no statistics.
  executions=$(cat "$build"/logs/"$t".*.log |
               awk '/^stat::number_of_executed_units:/ { s += $NF } END { print s + 0 }')
  corpus=$(find "$build/corpus/$t" -type f | wc -l)
  # The longest process's own time.
  elapsed=$(cat "$build"/logs/"$t".*.log | awk '/^Done [0-9]+ runs in/ { if ($5 + 0 > m) m = $5 + 0 }
                                                END { print m + 0 }')
  [ "$elapsed" -gt 0 ] || elapsed=$(( $(date +%s) - start ))
  echo "fuzz $t: $result, ${executions:-?} executions, $(workersOf "$t") process(es), ${elapsed} s, corpus $corpus"
  if [ $result != ok ]; then
    for log in "$build"/logs/"$t".*.log; do
      if grep -q 'ERROR\|SUMMARY' "$log"; then tail -40 "$log"; fi
    done
  fi
done
exit $status
