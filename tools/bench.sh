#!/bin/sh
# Runs every benchmark program of tests/bench (each *_bench of the ci build) and prints, from one
# run side by side, the ratios that matter on a shared machine: the growth of each benchmark per
# doubling of its input, each command against the bare walk (BM_Walk*) of the same program and
# input, and each book command on LibreOffice-written chapters against its floor (BM_BookX against
# BM_FloorX: a program doing the same job and no more) with its peak memory per chapter. The
# chapter and the list of that benchmark are written by LibreOffice once, into
# build/ci/bench/corpus. Each figure is given for the medians of the repetitions and, beside it, for their
# minimums: on a machine whose caches other work shares, the minimum is the run least disturbed.
#
#   tools/bench.sh                  build (ci preset) and run them all
#   BENCH_REPETITIONS=5 tools/bench.sh   fewer repetitions (9 by default)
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
# The OpenDocument book benchmark's chapter and list, written by LibreOffice once (through UNO,
# python3-uno; see tests/bench/make_book_corpus.py).
corpus=$out/corpus
if [ ! -s "$corpus/chapter.odt" ] || [ ! -s "$corpus/list.odt" ]; then
    if command -v soffice >/dev/null && /usr/bin/python3 -c "import uno" 2>/dev/null; then
        /usr/bin/python3 tests/bench/make_book_corpus.py "$corpus" >/dev/null
    else
        echo "(no LibreOffice with python3-uno: the OpenDocument book benchmark gives no figure)" >&2
    fi
fi
export VARSYNC_BOOK_CORPUS="$PWD/$corpus"
# The repetitions of every benchmark run in a random order, so that a slow spell of a shared
# machine falls on any size and any benchmark alike, not on the few run in it.
repetitions=${BENCH_REPETITIONS:-9}
mkdir -p "$out"
found=0
for program in build/ci/bin/*_bench; do
    [ -x "$program" ] || continue
    found=1
    name=$(basename "$program")
    echo "== $name"
    rm -f "$out/$name.json"
    "$program" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
        --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@" >/dev/null
    # A filter that matches none of this program's benchmarks leaves no results.
    if [ ! -s "$out/$name.json" ]; then
        echo "(no benchmark of $name matched)"
        continue
    fi
    python3 - "$out/$name.json" <<'EOF'
import json, math, statistics, sys
from collections import defaultdict

runs = json.load(open(sys.argv[1]))["benchmarks"]
# The repetitions of each benchmark, by family and input size: their median, and their minimum,
# the run least disturbed by the rest of the machine.
reps = defaultdict(lambda: defaultdict(list))
cpu = defaultdict(lambda: defaultdict(list))  # the same runs' processor time
large = {}  # single runs on a large input: one repetition's counters
counters = defaultdict(lambda: defaultdict(list))  # ratios a benchmark gives ("a/b"), memory
for r in runs:
    if r.get("run_type") != "iteration" or r.get("error_occurred"):
        continue
    # "BM_Command9/20000/iterations:10": the family, then the input size.
    parts = [p for p in r["run_name"].split("/") if ":" not in p]
    family, size = "/".join(parts[:-1]), parts[-1]
    if len(parts) == 1:  # no input size
        family, size = parts[0], "0"
    try:
        size = int(size)
    except ValueError:
        continue
    reps[family][size].append(r["real_time"])
    cpu[family][size].append(r["cpu_time"])
    for counter, value in r.items():
        if counter in ("kept_MB", "peak_MB", "base_MB", "chapters") or "/" in counter:
            counters[(family, counter)][size].append(value)
    if family.startswith("Large/"):
        large[(family, size)] = r
median = {f: {s: statistics.median(t) for s, t in v.items()} for f, v in reps.items()}
least = {f: {s: min(t) for s, t in v.items()} for f, v in reps.items()}

def both(f):
    """'median (min x)' of f(times) for the medians and the minimums."""
    return "%.2f (min %.2f)" % (f(median), f(least))

# A large run: its host calls against hostsim's default call bound, and its growth per doubling
# from the largest size of the same benchmark.
for (family, size), r in sorted(large.items()):
    line = "%-28s %d host calls, %.3f of the default call bound" % (
        "%s/%d" % (family, size), r["calls"], r["calls"] / r["bound"])
    same = "BM_" + family.split("/", 1)[1]
    if same in median:
        top = max(median[same])
        line += ";  growth per doubling %d->%d: %s" % (top, size, both(
            lambda t: (t[family][size] / t[same][top]) ** (1 / math.log2(size / top))))
    print(line)

families = [f for f in median if not f.startswith("Large/")]
# What the others are set against: the bare walks of the same input, and the parse of the same
# bytes by another library.
walks = [f for f in families if f.startswith("BM_Walk") or f == "BM_NlohmannParse"]
for family in sorted(families):
    sizes = sorted(median[family])
    if len(sizes) < 2:
        continue
    growth = []
    for a, b in zip(sizes, sizes[1:]):
        doublings = math.log2(b / a)
        growth.append("%d->%d: %s" % (a, b, both(lambda t: (t[family][b] / t[family][a]) ** (1 / doublings))))
    print("%-28s growth per doubling  %s" % (family, "  ".join(growth)))
for walk in walks:
    for family in sorted(families):
        if family == walk:
            continue
        shared = [s for s in sorted(median[family]) if s in median[walk]]
        if not shared:
            continue
        ratios = "  ".join("%d: %s" % (s, both(lambda t: t[family][s] / t[walk][s])) for s in shared)
        print("%-28s x %s  %s" % (family, walk, ratios))
        # Memory, where both count it (the same in every repetition).
        for counter in ("kept_MB", "peak_MB"):
            mine, theirs = counters.get((family, counter)), counters.get((walk, counter))
            if mine and theirs:
                memory = "  ".join("%d: %.2f" % (s, mine[s][0] / theirs[s][0])
                                   for s in shared if theirs[s][0])
                print("%-28s x %s  %s memory  %s" % (family, walk, counter.split("_")[0], memory))
# A command against its floor, the program that does the same job and no more (BM_BookX against
# BM_FloorX), and its peak memory per chapter beyond what the process held before the run.
for floor in sorted(f for f in families if f.startswith("BM_Floor")):
    family = "BM_Book" + floor[len("BM_Floor"):]
    if family not in median:
        continue
    shared = [s for s in sorted(median[family]) if s in median[floor]]
    ratios = "  ".join("%d: %s" % (s, both(lambda t: t[family][s] / t[floor][s])) for s in shared)
    print("%-28s x %s  %s" % (family, floor, ratios))
    # Processor time too: both write every file to the disk, and the time a shared machine's
    # disk takes to flush is the machine's, not the program's.
    line = []
    for s in shared:
        med = statistics.median(cpu[family][s]) / statistics.median(cpu[floor][s])
        low = min(cpu[family][s]) / min(cpu[floor][s])
        line.append("%d: %.2f (min %.2f)" % (s, med, low))
    print("%-28s x %s  processor time  %s" % (family, floor, "  ".join(line)))
    for f in (family, floor):
        peak, base = counters.get((f, "peak_MB")), counters.get((f, "base_MB"))
        if peak and base:
            print("%-28s peak MB  %s" % (f, "  ".join(
                "%d: %.1f (%.3f per chapter)" % (s, peak[s][0], (peak[s][0] - base[s][0]) / s)
                for s in sorted(peak))))
# Ratios a benchmark measures itself, side by side in each repetition.
for (family, counter), by_size in sorted(counters.items()):
    if "/" not in counter:
        continue
    for size, values in sorted(by_size.items()):
        name = family if size == 0 else "%s/%d" % (family, size)
        print("%-28s %s: %.2f (min %.2f)" % (name, counter, statistics.median(values), min(values)))
EOF
done
if [ "$found" = 0 ]; then
    echo "no benchmark programs in build/ci/bin (Google Benchmark, libbenchmark-dev, missing?)" >&2
    exit 1
fi
