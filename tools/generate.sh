#!/usr/bin/env bash
# Runs the generator (tests/generator) by hand: random documents, lists, selections and answers,
# every command, invariants checked after each. The suite runs 300 inputs; this runs as many as
# asked for, from a given seed on, with the ci build (built first).
#   tools/generate.sh [INPUTS [FIRST_SEED]]     default 100000 inputs from seed 1
#   VARSYNC_GENERATOR_VERBOSE=1 tools/generate.sh 1 SEED   one input, each command and its texts
# Every failing seed is printed with its findings and the folder its files are kept in, and
# appended to build/ci/generator-failures.txt; the script fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

inputs=${1:-100000}
seed=${2:-1}
cmake --preset ci >/dev/null
cmake --build --preset ci -j "${JOBS:-2}" --target generator_tests >/dev/null
cd build/ci
VARSYNC_GENERATOR_RUNS=$inputs VARSYNC_GENERATOR_SEED=$seed \
  VARSYNC_GENERATOR_FAILURES=$PWD/generator-failures.txt ./bin/generator_tests
