#!/usr/bin/env bash
# Runs a Windows program under 32-bit Wine in a throwaway prefix, which it makes on first use.
# Usage: wine-run.sh [--prefix=DIR] [program.exe [arguments...]]   (no program: make the prefix)
# The prefix comes from --prefix= or VARSYNC_WINEPREFIX; it belongs to the build, not to the user.
set -euo pipefail
prefix=${VARSYNC_WINEPREFIX:-}
if [[ "${1:-}" == --prefix=* ]]; then
  prefix=${1#--prefix=}
  shift
fi
if [ -z "$prefix" ]; then
  echo "wine-run.sh: no Wine prefix (give --prefix=DIR or set VARSYNC_WINEPREFIX)" >&2
  exit 2
fi
prefix=$(realpath -m "$prefix")  # Wine takes absolute prefixes only
command -v wine >/dev/null || { echo "wine-run.sh: wine is not installed" >&2; exit 2; }

export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko: their install prompts would stop an unattended run.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
export LC_ALL=C.UTF-8

make_prefix() {
  rm -rf "$prefix"
  # Without the lock's descriptor: the Wine server it starts would hold the lock as long as it runs.
  if ! timeout 300 wineboot -i >"$prefix.log" 2>&1 9>&-; then
    echo "wine-run.sh: wineboot failed or hung; see $prefix.log" >&2
    exit 2
  fi
  touch "$prefix/.ready"
}

if [ ! -f "$prefix/.ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Parallel first runs: one makes the prefix, the others wait for it.
  exec 9>"$prefix.lock"
  flock 9
  [ -f "$prefix/.ready" ] || make_prefix
  flock -u 9
  exec 9>&-
fi
# Wine's server and its background processes (services, devices) outlive the program by seconds,
# and would hold the caller's output open all that time: a test runner would wait for them. So
# they start here, detached from our output, and linger a few seconds for the next run; then they
# end by themselves. With them running, a program starts in a fraction of a second.
wineserver -p"${VARSYNC_WINESERVER_LINGER:-10}" </dev/null >/dev/null 2>&1 || true
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
[ "$#" -gt 0 ] || exit 0
exec wine "$@"
