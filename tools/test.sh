#!/usr/bin/env bash
# Runs every test: the optimised build with warnings as errors, then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/check-packages.sh
jobs=$(nproc 2>/dev/null || echo 2)
for preset in ci asan; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== fuzz =="
tools/fuzz.sh --short
echo "All tests passed."
