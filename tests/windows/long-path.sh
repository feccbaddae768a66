#!/usr/bin/env bash
# A scenario in a folder far past MAX_PATH (260 UTF-16 characters), its folders named in Japanese,
# run natively and by hostsim.exe under Wine: the Windows run opens the document and the list
# there and saves into a folder as deep; both runs print the same (but the folder they save
# into) and save the same bytes.
# (4-back-to-text: its transcript names no path, where the plug-in's console lines would cut a
# long one into pieces.)
# Usage: long-path.sh EXAMPLES NATIVE_HOSTSIM NATIVE_CLIENT WINE_RUN WINDOWS_HOSTSIM WINDOWS_CLIENT
set -uo pipefail
examples=$1 native_hostsim=$2 native_client=$3 wine_run=$4 windows_hostsim=$5 windows_client=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
deep=$work
name="日本語の長いフォルダ名は翻訳者のための変数リストと章を保存する場所です"
for _ in 1 2 3 4 5 6 7 8; do deep=$deep/$name; done
mkdir -p "$deep"
cp -R "$examples/drafts" "$examples/lists" "$examples/4-back-to-text.scenario.json" \
  "$examples/expected" "$deep/"
scenario=$deep/4-back-to-text.scenario.json
length=$(printf '%s' "$scenario" | iconv -f UTF-8 -t UTF-16LE | wc -c)
length=$((length / 2))
bytes=$(printf '%s' "$scenario" | wc -c)
if [ "$length" -le 300 ]; then
  echo "FAIL the scenario's path has $length characters only"
  exit 1
fi
echo "the scenario's path: $bytes bytes, $length UTF-16 characters"

status=0
"$native_hostsim" run "$scenario" --client "$native_client" --save "$deep/native" >"$work/native" 2>&1
native_status=$?
"$wine_run" "$windows_hostsim" run "$scenario" --client "$windows_client" --save "$deep/windows" \
  >"$work/wine.raw" 2>&1
wine_status=$?
tr -d '\r' <"$work/wine.raw" | sed "s|$deep/windows|SAVED|" >"$work/wine"
sed "s|$deep/native|SAVED|" "$work/native" >"$work/native.same"
cat "$work/wine"
if [ "$native_status" != 0 ] || [ "$wine_status" != 0 ]; then
  echo "FAIL exit status: native $native_status, Windows $wine_status"
  status=1
fi
if ! diff -u --label native --label windows "$work/native.same" "$work/wine"; then
  echo "FAIL the Windows run prints other lines than the native run"
  status=1
fi
saved=0
for f in "$deep"/native/drafts/*.hdoc; do
  saved=$((saved + 1))
  twin=$deep/windows/drafts/$(basename "$f")
  cmp -s "$f" "$twin" || { echo "FAIL the Windows run saved $(basename "$f") otherwise, or not"; status=1; }
done
[ "$saved" = 1 ] || { echo "FAIL the native run saved $saved documents, not 1"; status=1; }
exit $status
