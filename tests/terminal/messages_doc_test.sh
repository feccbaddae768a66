#!/usr/bin/env bash
# docs/messages.md explains every message of the plug-in: each text the plug-in passes to a note,
# a question or a failure (and the shared texts of client/messages.h) stands in it in double
# quotes, byte for byte, trailing blanks included. The shell prints one hint line pointing there
# after a note, not after "Processing ended.", and never into the transcript.
# usage: messages_doc_test.sh SOURCE-DIR HOSTSIM PLUG-IN EXAMPLES-FOLDER
set -euo pipefail
src=$1
hostsim=$2
client=$3
examples=$4
source "$(dirname "$0")/checks.sh"
doc=$src/docs/messages.md

# The texts: literals in calls that show or ask, shared constants, and the outcome lines.
(
  cd "$src"
  grep -rhE '(fail|failWith|failed|showMessage|hostAlert)\("' --include=*.cpp client varlist apply \
    authoring book
  grep -rhE 'return "Processing ended' --include=*.cpp book
  tr '\n' ' ' <client/messages.h | grep -oE 'inline constexpr const char\* k[A-Za-z]+ = +"[^"]*"'
) | grep -oE '"([^"\\]|\\.)*"' | sort -u >"$work/texts"
[ "$(wc -l <"$work/texts")" -gt 20 ] || fail "too few texts found in the sources: $(cat "$work/texts")"
while IFS= read -r text; do
  grep -qF -- "$text" "$doc" || fail "docs/messages.md does not explain $text"
done <"$work/texts"

cp -R "$examples/drafts" "$work/"
cd "$work"
# A cancelled chooser ("Cancelled, ...") and a command that goes through ("Processing ended.").
printf 'command 1\ny\n\ncommand 55\ntranscript\nquit!\n' |
  "$hostsim" shell --client "$client" drafts/draft.hdoc >"$work/out" 2>&1 || true
hint="  (what this note means, what to check and what to do: docs/messages.md)"
grep -A1 -F "[note] Cancelled, file is not variable document open." "$work/out" | tail -n 1 |
  grep -qxF -- "$hint" || fail "no hint line after the note"
[ "$(grep -cF -- "$hint" "$work/out")" = 1 ] ||
  fail "a hint line where none belongs (after \"Processing ended.\" or in the transcript)"
grep -qF 'alert note "Cancelled, file is not variable document open."' "$work/out" ||
  fail "the transcript lacks the note"
if [ "$failures" != 0 ]; then
  cat "$work/out"
  exit 1
fi
echo "docs/messages.md: every message of the plug-in; the shell's hint after a note"
