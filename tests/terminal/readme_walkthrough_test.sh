#!/usr/bin/env bash
# The README's walkthrough, run as written: its commands in a copy of the examples that git
# tracks, the lines typed at the shell's prompts fed to the shell, and every other line of the
# block looked for in what the shell printed. Afterwards examples/ must be as git has it. The
# README's table of the plug-in's commands must be what the shell's help lists.
# usage: readme_walkthrough_test.sh README HOSTSIM PLUG-IN EXAMPLES-FOLDER
set -euo pipefail
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
hostsim=$2
client=$3
examples=$4
source "$(dirname "$0")/checks.sh"

# The block after the walkthrough marker, up to its closing fence.
awk '/<!-- walkthrough/ { on = 1; next } on && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$readme" >"$work/block"
[ -s "$work/block" ] || { echo "FAIL: no walkthrough block in $readme"; exit 1; }

# A checkout of its own: the examples committed, as in a fresh clone.
mkdir "$work/repo"
cp -R "$examples" "$work/repo/examples"
git -C "$work/repo" init -q
git -C "$work/repo" add examples
git -C "$work/repo" -c user.name=t -c user.email=t@t.invalid commit -qm examples
cd "$work/repo"

prompts=("hostsim> " "dialog> " "OK or cancel? [y/n] " "yes or no? [y/n] "
  "path (empty line or Ctrl-D cancels): " "answer (a single ! or Ctrl-D cancels): ")
# withoutComment LINE: the line without a trailing "  # ..." remark.
withoutComment() { sed -E 's/[[:space:]]{2,}#.*$//; s/[[:space:]]+$//' <<<"$1"; }

shell_command=""
: >"$work/input"
: >"$work/wanted"
while IFS= read -r line; do
  if [[ $line == '$ '* ]]; then
    command=$(withoutComment "${line#'$ '}")
    if [[ $command == *"hostsim shell"* ]]; then
      shell_command=${command/build\/ci\/bin\/hostsim shell/\"$hostsim\" shell --client \"$client\"}
    elif [ -n "$shell_command" ]; then
      fail "a command after the shell's: $command"
    else
      bash -c "$command" || fail "the command failed: $command"
    fi
    continue
  fi
  typed=""
  for p in "${prompts[@]}"; do
    if [[ $line == "$p"* ]]; then
      typed=$(withoutComment "${line#"$p"}")
      printf '%s\n' "$typed" >>"$work/input"
      break
    fi
  done
  [ -n "$typed" ] || [[ $line == "..." ]] || withoutComment "$line" >>"$work/wanted"
done <"$work/block"
[ -n "$shell_command" ] || fail "the walkthrough starts no shell"

set +e
bash -c "$shell_command" <"$work/input" >"$work/shell.out" 2>&1
status=$?
set -e
[ "$status" = 0 ] || fail "the shell ended with status $status"
while IFS= read -r want; do
  [ -z "$want" ] || grep -qF -- "$want" "$work/shell.out" || fail "the shell never printed: $want"
done <"$work/wanted"
[ -z "$(git status --porcelain --untracked-files=all -- examples)" ] ||
  fail "the walkthrough changed examples/: $(git status --porcelain -- examples)"
# The README's table of the plug-in's commands is the one `help` prints, row for row.
sed -n '/^## Commands/,/^## /p' "$readme" | grep '^| ' | tail -n +2 | grep -v '^|---' |
  sed -E 's/^\| *//; s/ *\|$//; s/ *\| */ /g' >"$work/readme-commands"
printf 'help\n' | "$hostsim" shell --client "$client" 2>&1 |
  sed -n "/^The plug-in's commands/,/^N is a file/p" | sed '1d;$d' |
  sed -E 's/^ +//; s/ {2,}/ /g' >"$work/help-commands"
[ -s "$work/readme-commands" ] || fail "no commands table in $readme"
diff -u --label README.md --label help "$work/readme-commands" "$work/help-commands" ||
  fail "the README's commands and the shell's help differ"
if [ "$failures" != 0 ]; then
  echo "---- the shell printed ----"
  cat "$work/shell.out"
  exit 1
fi
echo "the README's walkthrough: as written, examples/ untouched"
