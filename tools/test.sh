#!/usr/bin/env bash
# Runs every test: the 32-bit Windows build (varsync.dll, hostsim.exe), then the optimised native
# build with warnings as errors, whose tests also run the Windows build under Wine, then the
# sanitizer build.
set -euo pipefail
usage() {
  cat <<'USAGE'
usage: tools/test.sh
Runs every test: builds the 32-bit Windows pair (mingw preset), then the ci preset (warnings as
errors, with the Windows build's runs under Wine) and the asan preset, running each one's ctest,
then every fuzz target for a short while (tools/fuzz.sh --short). Installs or names the packages
of tools/packages first. One part by hand: see "Building by hand" in README.md.
USAGE
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
tools/check-packages.sh
jobs=$(nproc 2>/dev/null || echo 2)
echo "== mingw =="
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
for preset in ci asan; do
  echo "== $preset =="
  windows=()
  [ "$preset" = ci ] && windows=(-DVARSYNC_WINDOWS_BIN="$PWD/build/mingw/bin")
  cmake --preset "$preset" "${windows[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== fuzz =="
tools/fuzz.sh --short
echo "All tests passed."
