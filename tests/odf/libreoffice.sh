#!/usr/bin/env bash
# The OpenDocument suite checked by LibreOffice:
#   1. LibreOffice converts the flat sources of tests/odf/book to .odt (the inputs are what it
#      writes); a master document links the guide's chapters. Each, opened and saved without a
#      change, must come back byte for byte.
#   2. Each scenario runs on those .odt files and on the hand-made .hdoc copies of examples/;
#      the two transcripts must be the same (file extensions aside).
#   3. LibreOffice converts every saved .odt to text and to flat ODF; the text and a summary of
#      the flat file (fields, colours, tables) must match tests/odf/libreoffice/.
# LibreOffice runs three times in all, each call converting every file of its step, with a
# profile folder of its own inside the build.
#
# usage: libreoffice.sh HOSTSIM CLIENT ODF_TOOL SOURCE_DIR WORK_DIR [--update]
set -euo pipefail
hostsim=$(realpath "$1") client=$(realpath "$2") tool=$(realpath "$3") src=$(realpath "$4")
work=$(realpath -m "$5") update=${6:-}
book=$src/tests/odf/book
goldens=$src/tests/odf/libreoffice
run=$work/run
rm -rf "$run"
mkdir -p "$run/odt" "$run/hdoc" "$run/convert" "$run/check"

soffice_convert() {  # FORMAT OUTDIR FILE...
  local format=$1 outdir=$2
  shift 2
  if ! timeout 180 soffice -env:UserInstallation="file://$work/profile" --headless --norestore \
      --convert-to "$format" --outdir "$outdir" "$@" >"$run/soffice.log" 2>&1; then
    echo "LibreOffice failed converting to $format:"; cat "$run/soffice.log"; exit 1
  fi
}

# 1. The inputs.
for folder in guide lists drafts; do
  mkdir -p "$run/odt/$folder"
  cp -r "$src/examples/$folder" "$run/hdoc/"
done
soffice_convert odt "$run/convert" "$book"/*/*.fodt
for f in "$book"/*/*.fodt; do
  folder=$(basename "$(dirname "$f")") name=$(basename "$f" .fodt)
  mv "$run/convert/$name.odt" "$run/odt/$folder/$name.odt"
done
(cd "$run/odt/guide" && "$tool" master guide.odm intro.odt install.odt use.odt)

# Opened and saved without a change, a file of LibreOffice's is written back byte for byte.
failed=0
for f in "$run"/odt/*/*.odt "$run/odt/guide/guide.odm"; do
  same=${f%.*}.same.${f##*.}
  printf 'save 1 %s\nquit\n' "$same" | "$hostsim" shell "$f" --client "$client" >/dev/null 2>&1
  cmp -s "$f" "$same" || { echo "${f#"$run/odt/"}: saved unchanged, it is not the same file"; failed=1; }
  rm -f "$same"
done

# 2. The scenarios on both, transcripts compared.
normalise() { sed -E 's/\.(hdoc|hbook|odt|odm|fodt)\b/.EXT/g' "$1"; }
for scenario in "$book"/*.scenario.json; do
  name=$(basename "$scenario" .scenario.json)
  "$tool" scenario "$scenario" "$run/odt/$name.scenario.json" .odt .odm
  "$tool" scenario "$scenario" "$run/hdoc/$name.scenario.json" .hdoc .hbook
  for kind in odt hdoc; do
    (cd "$run/$kind" && "$hostsim" run "$name.scenario.json" --client "$client" \
        --save "out/$name" >"$name.transcript" 2>"$name.stderr") || {
      echo "$name ($kind): hostsim failed"; cat "$run/$kind/$name.stderr"; failed=1; }
    if grep -q '^script error' "$run/$kind/$name.transcript"; then
      echo "$name ($kind): the script does not fit:"; grep '^script error' "$run/$kind/$name.transcript"; failed=1
    fi
  done
  # The transcript, without hostsim's own lines (the count of host calls differs: an
  # OpenDocument chapter has more formats to walk).
  if ! diff <(normalise "$run/hdoc/$name.transcript" | grep -v '^hostsim: ') \
            <(normalise "$run/odt/$name.transcript" | grep -v '^hostsim: ') >"$run/$name.diff"; then
    echo "$name: the transcripts of .hdoc and .odt differ (< hdoc, > odt):"; cat "$run/$name.diff"; failed=1
  fi
done

# 3. What LibreOffice reads in the saved documents.
saved=()
while IFS= read -r f; do
  rel=${f#"$run/odt/out/"}
  flat=${rel//\//--}
  cp "$f" "$run/check/$flat"
  saved+=("$run/check/$flat")
done < <(find "$run/odt/out" -name '*.odt' | sort)
if [ "${#saved[@]}" -eq 0 ]; then echo "no document was saved"; exit 1; fi
soffice_convert txt:Text "$run/check" "${saved[@]}"
mkdir -p "$run/check/flat"
soffice_convert fodt "$run/check/flat" "${saved[@]}"
for f in "${saved[@]}"; do
  base=$(basename "$f" .odt)
  "$tool" summary "$run/check/flat/$base.fodt" >"$run/check/$base.summary"
  for kind in txt summary; do
    actual=$run/check/$base.$kind expected=$goldens/$base.$kind
    if [ "$update" = --update ]; then
      mkdir -p "$goldens"; cp "$actual" "$expected"; echo "wrote $expected"
    elif ! diff "$expected" "$actual" >"$run/check/$base.$kind.diff" 2>&1; then
      echo "$base.$kind differs from tests/odf/libreoffice (< expected, > actual):"
      cat "$run/check/$base.$kind.diff"; failed=1
    fi
  done
done
for expected in "$goldens"/*.summary; do
  [ -e "$expected" ] || continue
  base=$(basename "$expected" .summary)
  [ -e "$run/check/$base.odt" ] || { echo "$base.odt was not saved"; failed=1; }
done
[ "$failed" = 0 ] && echo "LibreOffice checks: ${#saved[@]} saved documents read back as expected"
exit "$failed"
