#!/usr/bin/env bash
# The hostsim shell driven through a terminal (tmux): labels in a dialog and `press Change`, Ctrl-D
# at a question, quit with changed documents, save over an existing file and as a copy, a book
# command with its progress and Ctrl-C stopping it after the current chapter, completion.
# Every wait polls the screen with a timeout; nothing sleeps for long.
# usage: shell_terminal_test.sh HOSTSIM PLUG-IN EXAMPLES-FOLDER
set -euo pipefail
hostsim=$1
client=$2
examples=$3
work=$(mktemp -d)
unset TMUX  # a terminal of its own, also when the tests run inside tmux
socket=$work/tmux-0
tmux_() { tmux -S "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
sessions=0
failures=0
fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  screen
  echo "----------------"
  failures=$((failures + 1))
}

cp -r "$examples/guide" "$examples/drafts" "$examples/lists" "$work/"
cd "$work"

screen() { tmux_ capture-pane -p -J -S -300 -t t 2>/dev/null || true; }
# waitFor TEXT [SECONDS]: until the screen shows TEXT (a fixed string).
waitFor() {
  local deadline=$((SECONDS + ${2:-20}))
  while ((SECONDS < deadline)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed: $1"
  return 1
}
# count TEXT: how many lines of the screen hold TEXT.
count() { screen | grep -cF -- "$1" || true; }
# waitCount TEXT N: until at least N lines of the screen hold TEXT.
waitCount() {
  local deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)); do
    (($(count "$1") >= $2)) && return 0
    sleep 0.05
  done
  fail "the screen never showed $2 lines with: $1"
  return 1
}
keys() { tmux_ send-keys -t t "$@"; }
line() { tmux_ send-keys -t t -l "$1"; tmux_ send-keys -t t Enter; }
start() {  # [SHELL_FILES=...] start [NAME=VALUE...]: the shell in a fresh terminal
  tmux_ kill-server 2>/dev/null || true
  local tries
  for tries in 1 2 3; do  # each on a server of its own; a busy machine may fail to start one
    sessions=$((sessions + 1))
    socket=$work/tmux-$sessions
    tmux_ -f /dev/null new-session -d -s t -x 150 -y 50 \
      "env $* '$hostsim' shell --client '$client' $SHELL_FILES; echo shell-exit=\$?; sleep 600" &&
      break
  done
  waitFor "hostsim> "
}

# ---- A dialog with labels; press by label; Ctrl-D at a dialog and at a question; quit; save ----
SHELL_FILES="drafts/draft.hdoc" start
printf '{"hdoc": 1, "text": ["someone else'"'"'s file"]}\n' >"$work/drafts/other.hdoc"
# Ctrl-D at the plug-in's file chooser cancels it; the command ends and the shell goes on.
line "command 1"
waitFor "OK or cancel? [y/n]" && line "y"
waitFor "path (empty line or Ctrl-D cancels):" && keys C-d
waitFor "[note] Cancelled, file is not variable document open."
waitFor "changed: nothing"
line "command 1"
waitCount "OK or cancel? [y/n]" 2 && line "y"
waitCount "path (empty line or Ctrl-D cancels):" 2 && line "lists/variable-list.hdoc"
waitFor "dialog> "
waitFor "  0: Variable format name: text \"Product\""
waitFor "  2: Before: text \"Updating Widget Pro\""
waitFor "  9, 10: Color Set: ( ) Yes  (•) No"
line "radio Yes"
line "press Change"
waitFor "  3: After: text \"Updating \""
# Ctrl-D escapes each dialog that follows (one per row of the list and hit) until the command ends.
for _ in $(seq 1 40); do
  closed=$(count "[dialog closed]")
  keys C-d
  waitCount "[dialog closed]" $((closed + 1))
  (($(count "changed: ") >= 2)) && break
done
waitFor "changed: drafts/draft.hdoc"
waitFor "hostsim> "
line "quit"
waitFor "leave without saving them? [y/N]"
[ "$(count "not saved: drafts/draft.hdoc")" = 1 ] || fail "quit does not name the changed document"
keys C-d  # cancels the question: the shell goes on
waitFor "hostsim> "
line "files"
waitFor "  1 *+ doc  drafts/draft.hdoc"
line "save 1 drafts/other.hdoc"
waitFor "drafts/other.hdoc exists and is another file: replace it? [y/N]" && line "n"
waitFor "not saved"
grep -q "someone else" drafts/other.hdoc || fail "a declined save replaced the other file"
line "save 1 copy of draft.hdoc"
waitFor "usage: save [N|PATH] [TO]"
line 'save 1 "copy of draft.hdoc"'
waitFor "saved copy of draft.hdoc (a copy; drafts/draft.hdoc itself is still not saved)"
[ -f "copy of draft.hdoc" ] || fail "the copy was not written"
line "activate 99999999999999999999"
waitFor "usage: activate N|PATH"
line "save"
waitFor "saved drafts/draft.hdoc"
line "quit"
waitFor "shell-exit=0"
grep -q '"var": "Product"' drafts/draft.hdoc || fail "the saved draft lacks the new variable"

# ---- A book command: progress per chapter, Ctrl-C stops it after the current one ----
mkdir -p big
for i in $(seq 1 8); do cp guide/intro.hdoc "big/ch$i.hdoc"; done
printf '{"hbook": 1, "components": [%s]}\n' \
  "$(seq 1 8 | sed 's/.*/"ch&.hdoc"/' | paste -sd, -)" >big/big.hbook
SHELL_FILES="big/big.hbook" start "HOSTSIM_COMPONENT_PAUSE=3:$work/paused"
line "command 65"
waitFor "[3/8] big/ch3.hdoc"
for _ in $(seq 1 400); do [ -e "$work/paused" ] && break; sleep 0.05; done
keys C-c
sleep 0.2  # the signal is taken in at once; give tmux its moment to deliver it
rm -f "$work/paused"
waitFor "changed: "
waitFor "hostsim> "
[ "$(count "[4/8]")" = 0 ] || fail "the command went on after Ctrl-C"
line "save all"
waitFor "saved big/ch3.hdoc"
[ "$(count "saved big/ch")" = 3 ] || fail "save all did not save the three changed chapters"
grep -q '"color"' big/ch1.hdoc || fail "save all did not write the marked chapter"
[ "$(count "[stop] asked to stop (Ctrl-C)")" = 1 ] || fail "the stop was not told"
[ "$(count "stop the running command?")" = 0 ] || fail "a stop prompt was shown"
waitFor "changed: big/ch1.hdoc, big/ch2.hdoc, big/ch3.hdoc"
line "transcript"
waitFor "stop check -> stop"
# Ctrl-C at the prompt abandons the line; completion of commands and paths.
tmux_ send-keys -t t -l "files and more"
keys C-c
waitFor "hostsim> "
tmux_ send-keys -t t -l "fil"
keys Tab Enter
waitFor "  1 *  book big/big.hbook"
tmux_ send-keys -t t -l "open big/ch8.h"
keys Tab Enter
waitFor "opened big/ch8.hdoc"
# A command number completes from the plug-in's menu (55 is its one menu command).
tmux_ send-keys -t t -l "command 5"
keys Tab Enter
waitFor "changed: big/ch8.hdoc"
# Ctrl-R finds an earlier line in the history.
keys C-r
tmux_ send-keys -t t -l "fil"
keys Enter
waitCount "  1 *  book big/big.hbook" 2
line "quit!"
waitFor "shell-exit=0"

# ---- What a command did, per document; diff against the file; revert; a report page ----
SHELL_FILES="guide/guide.hbook" start
line "command 12"
waitFor "OK or cancel? [y/n]" && line "y"
waitFor "path (empty line or Ctrl-D cancels):" && line "lists/variable-list.hdoc"
waitFor "dialog> " && line "choose Language German"
line "press Set"
waitFor "changed: guide/intro.hdoc, guide/install.hdoc, guide/use.hdoc"
waitFor "hostsim> "
# Each account line under its document: the definitions before and after, the formats made.
for want in "  5 guide/use.hdoc" \
  '      3 definitions: Button "OK button" → "OK-Taste", Product "Widget Pro" → "Widget Profi", Version "5.0 beta" → "4.2"' \
  "      2 formats created: Company, Support" \
  '      2 definitions: Button "OK button" → "OK-Taste", Product "Widget Pro" → "Widget Profi"'; do
  [ "$(count "$want")" -ge 1 ] || fail "no account line: $want"
done
line "command 14"
waitCount "OK or cancel? [y/n]" 2 && line "y"
waitFor "      3 formats deleted: Company, Old Name, Support"
waitFor "hostsim> "
line "diff 5"
waitFor "+++ guide/use.hdoc in hostsim"
waitFor '-   "Version" = "5.0 beta"'
waitFor '+   "Version" = "4.2"'
line "revert 5"
waitFor "revert guide/use.hdoc to its file? what changed is lost [y/N]" && line "n"
waitFor "not reverted"
line "revert 5"
waitCount "what changed is lost [y/N]" 2 && line "y"
waitFor "read 5 guide/use.hdoc again from its file"
line "diff 5"
waitFor "guide/use.hdoc is as its file has it"
line "files"
waitFor "  5 *  doc  guide/use.hdoc"
waitFor "  4  + doc  guide/install.hdoc"
line "report session.html"
waitFor "wrote session.html"
grep -q "Acme Werkzeuge" session.html || fail "the session's page lacks the changed chapter"
grep -q 'data-shot="1"' session.html || fail "the session's page lacks the dialog"
line "quit!"
waitFor "shell-exit=0"

# A long book: the changed line and the accounts name a few documents and count the rest.
mkdir -p long
for i in $(seq 1 30); do cp guide/intro.hdoc "long/ch$i.hdoc"; done
printf '{"hbook": 1, "components": [%s]}\n' \
  "$(seq 1 30 | sed 's/.*/"ch&.hdoc"/' | paste -sd, -)" >long/long.hbook
SHELL_FILES="long/long.hbook" start
line "command 65"
waitFor "changed: 30 documents: long/ch1.hdoc, long/ch2.hdoc,"
waitFor "long/ch10.hdoc and 20 more"
waitFor "  and 20 more changed documents (files lists them; diff N shows one)"
# Command 65 marks each variable of a user's format red (one position each), not "Page Count".
users=$(grep -o '"var": *"[^"]*"' guide/intro.hdoc | grep -vc '"Page Count"')
waitFor "      marks set (positions): red $users"
[ "$(count "  12 long/ch11.hdoc")" = 0 ] || fail "the account names more than ten documents"
line "quit!"
waitFor "shell-exit=0"

# ---- What the shell tells: the files it opened, a number the plug-in does not answer, its menu,
# the answer Ctrl-D gave, saving over a file that is open, a quoted path and completion at the
# plug-in's file chooser ----
cp lists/variable-list.hdoc "lists/my list.hdoc"
cp "$examples/odf/variable-list.odt" lists/odf-list.odt
SHELL_FILES="guide/guide.hbook lists/no-trans.hdoc" start
waitFor "hostsim shell: opened guide/guide.hbook, lists/no-trans.hdoc"
line "command 99"
waitFor "the plug-in did nothing for command 99: it is none of its commands (help lists them)"
line "command 11"
waitFor "WARNING: This is beta software."
[ "$(count "did nothing for command 11")" = 0 ] || fail "command 11 was taken for a number it ignores"
line "menu"
waitFor '  1: command 55: color > set (shortcut \!YV)'
line "command 13"
waitFor "OK or cancel? [y/n]" && line "y"
waitFor "Used only?" && keys C-d
waitFor "(Ctrl-D: answered No)"
waitFor "changed: Untitled1 (Variable list), Untitled2 (No trans)"
waitFor "hostsim> "
line "save 5 lists/no-trans.hdoc"
waitFor "lists/no-trans.hdoc is open as file 2: replace its file and close it? [y/N]" && line "y"
waitFor "closed file 2, which was open there (the numbers after it move up)"
line "files"
waitFor "  4    doc  lists/no-trans.hdoc"
[ "$(count "doc  lists/no-trans.hdoc")" = 1 ] || fail "two open documents of one path"
grep -q '"title": "No trans"' lists/no-trans.hdoc || fail "the open file's path did not get the list"
line "activate guide/use.hdoc"
line "command 7"
waitCount "OK or cancel? [y/n]" 2 && line "y"
waitFor "path (empty line or Ctrl-D cancels):" && line '"lists/my list.hdoc"'
waitFor "dialog> "
waitFor '  1: Language: list ["English", "Comment", "German"]'
keys C-d
waitFor "[dialog closed]"
waitFor "hostsim> "
line "command 7"
waitCount "OK or cancel? [y/n]" 3 && line "y"
waitCount "path (empty line or Ctrl-D cancels):" 2
tmux_ send-keys -t t -l "lists/odf-l"
keys Tab
waitFor "path (empty line or Ctrl-D cancels): lists/odf-list.odt"
keys Enter
waitCount '  1: Language: list ["English", "Comment", "German"]' 2
keys C-d
waitCount "[dialog closed]" 2
waitFor "hostsim> "
line "quit!"
waitFor "shell-exit=0"

# ---- Lines from a pipe: when the input ends with work unsaved, the shell says so and fails ----
set +e
printf 'select "Widget"\ncommand 55\n' |
  "$hostsim" shell --client "$client" drafts/for-translator.hdoc >"$work/piped.out" 2>&1
status=$?
set -e
[ "$status" = 1 ] || fail "a pipe that ends with work unsaved: exit status $status, not 1"
grep -qF "the input ended; not saved: drafts/for-translator.hdoc" "$work/piped.out" ||
  fail "the end of a pipe does not name the unsaved document: $(cat "$work/piped.out")"

# A generated list saved under a name takes it: it is no longer changed, the other one still is.
set +e
printf 'command 13\ny\nn\nsave 3 lists/collected.hdoc\nfiles\n' |
  "$hostsim" shell --client "$client" guide/guide.hbook >"$work/lists.out" 2>&1
status=$?
set -e
[ "$status" = 1 ] || fail "one generated list left unsaved: exit status $status, not 1"
for want in "changed: Untitled1 (Variable list), Untitled2 (No trans)" \
  "saved lists/collected.hdoc" "  3 *  doc  lists/collected.hdoc" \
  "  4  + doc  Untitled2 (No trans)" "the input ended; not saved: Untitled2 (No trans)"; do
  grep -qF -- "$want" "$work/lists.out" ||
    fail "saving a generated list: no \"$want\" in $(cat "$work/lists.out")"
done
grep -q '"title": "Variable list"' lists/collected.hdoc ||
  fail "the saved list is not the generated one"

[ -z "${SHOW_SCREEN:-}" ] || screen
[ "$failures" = 0 ] || exit 1
echo "shell at a terminal: all held"
