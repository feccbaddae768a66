#!/usr/bin/env bash
# tracked-examples.sh DEST: writes examples/ as git has it (the index: what is committed, or
# staged with git add) to the folder DEST, whatever a walk through the examples did to the
# files themselves; outside a git checkout, the folder as it is. The demo and the tests start
# from this copy. Prints one note when the files in examples/ differ from it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:?usage: tools/tracked-examples.sh DEST}
rm -rf "$dest"
mkdir -p "$dest"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
  [ -n "$(git -C "$root" ls-files -- examples | head -n 1)" ]; then
  stage=$(mktemp -d "$dest/.stage.XXXXXX")
  (cd "$root" && git ls-files -z -- examples | xargs -0 git checkout-index -f --prefix="$stage/" --)
  mv "$stage/examples"/* "$dest/"
  rm -rf "$stage"
  if ! git -C "$root" diff --quiet -- examples; then
    echo "note: examples/ has changes git does not have; using the tracked files" \
      "(git checkout examples/ puts them back, git add makes a change of yours the tracked one)" >&2
  fi
else
  cp -R "$root/examples/." "$dest/"
fi
