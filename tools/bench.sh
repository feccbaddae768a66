#!/bin/sh
# Runs every benchmark program of tests/bench (each *_bench of the ci build) and prints, from one
# run side by side, the ratios that matter on a shared machine: the growth of each benchmark per
# doubling of its input, and each command against the bare walk (BM_Walk*) of the same program
# and input.
#
#   tools/bench.sh                  build (ci preset) and run them all
#   tools/bench.sh --no-build       run what is built
#   tools/bench.sh -- ARGS          pass ARGS to every program (e.g. --benchmark_filter=Command9)
set -eu

cd "$(dirname "$0")/.."
build=1
while [ $# -gt 0 ]; do
    case "$1" in
        --no-build) build=0 ;;
        --) shift; break ;;
        *) echo "usage: tools/bench.sh [--no-build] [-- BENCHMARK-ARGS]" >&2; exit 2 ;;
    esac
    shift
done

if [ "$build" = 1 ]; then
    cmake --preset ci >/dev/null
    cmake --build --preset ci -j4 >/dev/null
fi

out=build/ci/bench
bound=$(sed -n 's/.*callBound = \([0-9]*\);.*/\1/p' hostsim/program/program.h)
mkdir -p "$out"
found=0
for program in build/ci/bin/*_bench; do
    [ -x "$program" ] || continue
    found=1
    name=$(basename "$program")
    echo "== $name"
    "$program" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@" >/dev/null
    python3 - "$out/$name.json" "$bound" <<'EOF'
import json, math, sys
from collections import defaultdict

runs = json.load(open(sys.argv[1]))["benchmarks"]
bound = int(sys.argv[2])
# Medians of the repetitions, by family and input size.
times = defaultdict(dict)
large = []  # single runs on a large input
for r in runs:
    if r.get("aggregate_name") != "median":
        continue
    # "BM_Command9/20000/iterations:10": the family, then the input size.
    parts = [p for p in r["run_name"].split("/") if ":" not in p]
    family, size = "/".join(parts[:-1]), parts[-1]
    if family.startswith("Large/"):
        large.append((family, int(size), r))
        continue
    try:
        size = int(size)
    except ValueError:
        continue
    times[family][size] = r["real_time"]

# A large run: its host calls against hostsim's default call bound, and its growth per doubling
# from the largest size of the same benchmark.
for family, size, r in large:
    line = "%-28s %d host calls, %.3f of the default call bound" % (
        "%s/%d" % (family, size), r["calls"], r["calls"] / bound)
    same = times.get("BM_" + family.split("/", 1)[1], {})
    if same:
        top = max(same)
        growth = (r["real_time"] / same[top]) ** (1 / math.log2(size / top))
        line += ";  growth per doubling %d->%d: %.2f" % (top, size, growth)
    print(line)

walks = [f for f in times if f.startswith("BM_Walk")]
for family in sorted(times):
    sizes = sorted(times[family])
    if len(sizes) < 2 and family not in walks:
        continue
    growth = []
    for a, b in zip(sizes, sizes[1:]):
        doublings = math.log2(b / a)
        growth.append("%d->%d: %.2f" % (a, b, (times[family][b] / times[family][a]) ** (1 / doublings)))
    line = "%-28s growth per doubling  %s" % (family, "  ".join(growth))
    print(line)
for walk in walks:
    for family in sorted(times):
        if family == walk:
            continue
        shared = [s for s in sorted(times[family]) if s in times[walk]]
        if not shared:
            continue
        ratios = "  ".join("%d: %.2f" % (s, times[family][s] / times[walk][s]) for s in shared)
        print("%-28s x %s  %s" % (family, walk, ratios))
EOF
done
if [ "$found" = 0 ]; then
    echo "no benchmark programs in build/ci/bin (Google Benchmark, libbenchmark-dev, missing?)" >&2
    exit 1
fi
