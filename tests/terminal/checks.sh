# Sourced by the checks of this folder: a work folder of their own, removed at the end, and
# fail, which tells a failure and counts it in $failures.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
