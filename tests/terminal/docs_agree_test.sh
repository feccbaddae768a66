#!/usr/bin/env bash
# What the docs tell a newcomer holds: the first OpenDocument files of docs/odf.md open and take a
# command as the page says; the Comment column of the lists command 13 makes is what
# docs/list-format.md says it is; the help, the open errors and the READMEs name every kind of file
# hostsim opens, and the README names the review pages. The shell's first line names the files
# it opened, and the scripts' --help prints their usage without running anything.
# usage: docs_agree_test.sh SOURCE-DIR HOSTSIM PLUG-IN EXAMPLES-FOLDER
set -euo pipefail
src=$1
hostsim=$2
client=$3
examples=$4
source "$(dirname "$0")/checks.sh"
cd "$work"

# ---- docs/odf.md: each "<!-- file: NAME -->" block written as NAME, then the shell block after
# them fed to the shell (what follows each prompt) ----
awk -v dir="$work" '
  /^<!-- file: / { name = $3; next }
  name && /^```xml/ { out = dir "/" name; printf "" > out; next }
  out && /^```/ { close(out); out = ""; name = ""; next }
  out { print > out }' "$src/docs/odf.md"
for f in my-chapter.fodt my-list.fodt; do [ -s "$f" ] || fail "docs/odf.md has no $f"; done
sed -n '/^## A first document of your own/,/^## /p' "$src/docs/odf.md" |
  awk '/^```/ { if (inside) inside = 0; else { inside = 1; plain = $0 == "```" }; next }
       inside && plain' >shell-block
grep -q '^\$ build/ci/bin/hostsim shell my-chapter.fodt$' shell-block || fail "no shell line in docs/odf.md"
grep -v '^\$ ' shell-block | sed -E 's/^(hostsim> |dialog> |OK or cancel\? \[y\/n\] |path \(empty line or Ctrl-D cancels\): )//' \
  >input
printf 'quit\n' >>input
"$hostsim" shell --client "$client" my-chapter.fodt <input >shell.out 2>&1 || fail "the shell failed"
uses=$(grep -o '<text:user-field-get text:name="Product">Widget Pro</text:user-field-get>' \
  my-chapter.fodt | wc -l)
[ "$uses" = 2 ] || fail "my-chapter.fodt shows the field $uses times, not twice: $(cat shell.out)"
grep -q '<text:user-field-decl office:value-type="string" office:string-value="Widget Pro" text:name="Product"/>' \
  my-chapter.fodt || fail "my-chapter.fodt declares no field Product"

# ---- docs/list-format.md's Comment column: empty for a name's first definition; a further
# definition names the chapters that hold it, the latest first ----
cp -R "$examples/guide" guide
printf 'command 13\ny\nn\nsave 3 tran.hdoc\nquit!\n' |
  "$hostsim" shell --client "$client" guide/guide.hbook >collect.out 2>&1 || true
[ -f tran.hdoc ] || fail "command 13 made no list: $(cat collect.out)"
# chapter NAME DEFINITION lines of every chapter, in the book's order
for ch in intro install use; do
  "$hostsim" show "guide/$ch.hdoc" | sed -nE 's/^  "([^"]*)" = "([^"]*)"$/'"$ch.hdoc"'\t\1\t\2/p'
done >definitions
"$hostsim" show tran.hdoc |
  sed -nE 's/^      row [1-9][0-9]*: \[[0-9]+\] "Yes" \| \[[0-9]+\] "([^"]*)" \| \[[0-9]+\] "([^"]*)" \| \[[0-9]+\] ?"?([^"]*)"?$/\1\t\2\t\3/p' \
  >rows
[ "$(wc -l <rows)" -ge 5 ] || fail "the list has too few rows: $(cat rows)"
seen=" "
repeated=0
while IFS=$'\t' read -r name definition comment; do
  if [[ $seen == *" $name "* ]]; then
    repeated=$((repeated + 1))
    want=$(awk -F'\t' -v n="$name" -v d="$definition" '$2 == n && $3 == d { print $1 }' definitions |
      tac | paste -sd, - | sed 's/,/, /g')
  else
    want=""
  fi
  seen="$seen$name "
  [ "$comment" = "$want" ] || fail "row $name \"$definition\": comment \"$comment\", not \"$want\""
done <rows
[ "$repeated" -ge 1 ] || fail "the example book gives no name a second definition"
grep -qF 'command 13 leaves it empty for the first definition of a name' "$src/docs/list-format.md" ||
  fail "docs/list-format.md does not say what command 13 writes into Comment"

# ---- Every kind of file, where hostsim names them ----
: >not-a-document.txt
"$hostsim" show not-a-document.txt >open.err 2>&1 || true
"$hostsim" show --help >show.help 2>&1 || true
sed -n '/| `open` |/p' "$src/hostsim/README.md" >open.key
for where in open.err show.help open.key; do
  for ext in .hdoc .hbook .odt .fodt .odm; do
    grep -qF -- "$ext" "$where" || fail "$where names no $ext: $(cat "$where")"
  done
done
for page in "hostsim render" "--report" "report OUT.html"; do
  grep -qF -- "$page" "$src/README.md" || fail "README.md never mentions $page"
done

# ---- The shell's first line names what it opened; the scripts' --help runs nothing ----
first=$(printf 'quit\n' | "$hostsim" shell --client "$client" guide/guide.hbook guide/use.hdoc | head -n 1)
[ "$first" = "hostsim shell: opened guide/guide.hbook, guide/use.hdoc" ] ||
  fail "the shell's first line: $first"
mkdir sentinel
for tool in cmake ctest apt-get; do
  printf '#!/bin/sh\ntouch "%s/ran-$(basename "$0")"\nexit 1\n' "$work" >"sentinel/$tool"
  chmod +x "sentinel/$tool"
done
for script in demo.sh test.sh; do
  for help in --help -h; do
    set +e
    PATH="$work/sentinel:$PATH" timeout 20 bash "$src/tools/$script" "$help" >help.out 2>&1
    status=$?
    set -e
    [ "$status" = 0 ] || fail "tools/$script $help: exit status $status"
    [ "$(head -n 1 help.out)" = "usage: tools/$script" ] || fail "tools/$script $help: $(cat help.out)"
  done
done
ls "$work"/ran-* >/dev/null 2>&1 && fail "a --help ran $(ls "$work"/ran-*)"

[ "$failures" = 0 ] || exit 1
echo "the docs agree with what hostsim does"
