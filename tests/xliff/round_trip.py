#!/usr/bin/python3
"""The translators' round trip on the example book, with the real tools at each step.

A book's list goes out as XLIFF, OmegaT translates it from a translation memory that holds some of
its texts, the translated file comes back into the list, and command 12 puts the list's German
into every chapter: each variable then reads its translation where the memory had one, and keeps
its English text where it had none (the list's cell stays empty, and command 12 leaves such a
variable's definition as it was). translate-toolkit reads every file that goes out or comes back,
and LibreOffice reads the German chapters of the OpenDocument book.

usage: round_trip.py HOSTSIM CLIENT SOURCE_DIR WORK_DIR
Exit status 77 (skipped) only when Java cannot start.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

HOSTSIM, CLIENT, SOURCE, WORK = (os.path.abspath(a) for a in sys.argv[1:5])
OMEGAT_JAR = "/usr/share/omegat/OmegaT.jar"
SKIPPED = 77
failures = []

# What the translation memory knows: English text -> German. The rest of each list stays
# untranslated: its cells stay empty, and the chapters keep their English.
MEMORY = {
    "Widget Pro": "Widget Profi",
    "OK button": "OK-Taste",
    "5.0 beta": "5.0 Beta-Version",
    "support team": "Kundendienst & Hilfe",
}


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)
    return condition


def run(args, cwd, expect=0, timeout=120):
    p = subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    shown = " ".join(os.path.relpath(a, cwd) if os.path.isabs(a) else a for a in args)
    print("$ " + shown.replace(os.path.relpath(HOSTSIM, cwd), "hostsim"))
    sys.stdout.write(p.stdout)
    sys.stdout.write(p.stderr)
    if expect is not None and p.returncode != expect:
        raise SystemExit(f"FAILED: {shown} answered {p.returncode}, not {expect}")
    return p


def quoted(text):
    """The strings `hostsim show` prints, in order."""
    return [json.loads(q) for q in re.findall(r'"(?:[^"\\]|\\.)*"', text)]


def show_list(path, cwd):
    """The rows of the list's "Variable list" table as `hostsim show` prints them (cell texts)."""
    out = run([HOSTSIM, "show", path], cwd).stdout
    rows, inside = [], False
    for line in out.splitlines():
        if re.match(r'\s+title \[\d+\] .*: "Variable list"$', line):
            inside = True
        elif inside and re.match(r"\s+row \d+: ", line):
            cells = re.sub(r"^\s+row \d+: ", "", line).split(" | ")
            rows.append([quoted(c)[0] if '"' in c else "" for c in cells])
        elif inside:
            inside = False
    return rows


def definitions(path, cwd):
    """The user variable formats of a chapter: name -> definition."""
    out = run([HOSTSIM, "show", path], cwd).stdout
    section = out.split("variable formats:\n", 1)[1].split("text:\n", 1)[0]
    found = {}
    for line in section.splitlines():
        if not re.match(r'\s+"', line) or line.endswith("(system)"):
            continue
        name, value = quoted(line)[:2]
        found[name] = value
    return found


def expected_units(rows, column):
    """The units the list gives: id, source, target, state and notes, from its cells."""
    units, seen = [], {}
    for row in rows[1:]:
        seen[row[1]] = seen.get(row[1], 0) + 1
        if row[0] != "Yes" or not row[1] or not row[2]:
            continue
        uid = re.sub(r"[%#\x00-\x1f\x7f]", lambda m: "%%%02X" % ord(m.group()), row[1])
        if seen[row[1]] > 1:
            uid += "#%d" % seen[row[1]]
        target = row[column] if 0 <= column < len(row) else ""
        translated = bool(target)
        units.append((uid, row[2], target if translated else row[2],
                      "translated" if translated else "needs-translation",
                      [row[3]] if row[3] and column != 3 else []))
    return units


def toolkit_units(path):
    """The file as translate-toolkit's XLIFF reader sees it; xliff2po must take it too."""
    from translate.storage import factory, xliff
    store = xliff.xlifffile.parsefile(open(path, "rb"))
    units = []
    for u in store.getunits():
        target = u.xmlelement.find("{urn:oasis:names:tc:xliff:document:1.2}target")
        notes = u.getnotes()
        # The toolkit's id is the file's original and the unit's id, joined by U+0004.
        units.append((u.getid().split("\x04")[-1], u.source, u.target,
                      target.get("state") if target is not None else None,
                      notes.split("\n") if notes else []))
    po = path + ".po"
    p = subprocess.run(["xliff2po", path, po], capture_output=True, text=True)
    check(p.returncode == 0, f"xliff2po {path}: {p.stderr}")
    msgids = [u.source for u in factory.getobject(po).units if not u.isheader()]
    check(msgids == [u[1] for u in units],
          f"xliff2po {os.path.basename(path)}: the PO file's messages are not the file's sources")
    return units


def java_starts():
    try:
        p = subprocess.run(["java", "-version"], capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as e:
        return str(e)
    return None if p.returncode == 0 else p.stderr.strip()


def tmx(units, language):
    tus = []
    for uid, source, *_ in units:
        if source in MEMORY:
            tu = ET.Element("tu")
            for lang, text in (("en-US", source), (language, MEMORY[source])):
                tuv = ET.SubElement(tu, "tuv", {"xml:lang": lang})
                ET.SubElement(tuv, "seg").text = text
            tus.append(ET.tostring(tu, encoding="unicode"))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<tmx version="1.4">\n'
            '<header creationtool="round_trip" creationtoolversion="1" segtype="paragraph" '
            'o-tmf="none" adminlang="en" srclang="en-US" datatype="plaintext"/>\n<body>\n'
            + "\n".join(tus) + "\n</body>\n</tmx>\n")


def omegat(xlf, work, units, language):
    """OmegaT, headless, on a project of one file, sentences not split (a cell is one text)."""
    project = os.path.join(work, "omegat-project")
    shutil.rmtree(project, ignore_errors=True)
    for d in ("source", "target", "tm", "glossary", "dictionary", "omegat"):
        os.makedirs(os.path.join(project, d))
    shutil.copy(xlf, os.path.join(project, "source"))
    with open(os.path.join(project, "omegat.project"), "w") as f:
        f.write(f"""<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<omegat><project version="1.0">
  <source_dir>source</source_dir><source_dir_excludes/><target_dir>target</target_dir>
  <tm_dir>tm</tm_dir><glossary_dir>glossary</glossary_dir>
  <glossary_file>glossary/glossary.txt</glossary_file><dictionary_dir>dictionary</dictionary_dir>
  <source_lang>en-US</source_lang><target_lang>{language}</target_lang>
  <source_tok>org.omegat.tokenizer.LuceneEnglishTokenizer</source_tok>
  <target_tok>org.omegat.tokenizer.LuceneGermanTokenizer</target_tok>
  <sentence_seg>false</sentence_seg><support_default_translations>true</support_default_translations>
  <remove_tags>false</remove_tags>
</project></omegat>
""")
    with open(os.path.join(project, "omegat", "project_save.tmx"), "w") as f:
        f.write(tmx(units, language))
    print("$ java -jar OmegaT.jar omegat-project --mode=console-translate")
    p = subprocess.run(["java", "-Djava.awt.headless=true", "-jar", OMEGAT_JAR, project,
                        "--mode=console-translate"], capture_output=True, text=True, timeout=300)
    out = os.path.join(project, "target", os.path.basename(xlf))
    if p.returncode != 0 or not os.path.exists(out):
        raise SystemExit("FAILED: OmegaT did not translate:\n" + p.stdout + p.stderr)
    print("OmegaT: " + (p.stdout.strip().splitlines() or [""])[-1])
    return out


def translated_by_memory(units):
    return [u for u in units if u[1] in MEMORY]


def round_trip_checks(name, units_out, units_back, summary):
    """What every round trip must show between the file that went out and the one that came back."""
    check(toolkit_units(units_out[0]) == units_out[1],
          f"{name}: translate-toolkit reads other units than the list gives")
    back = toolkit_units(units_back)
    check([u[:2] for u in back] == [u[:2] for u in units_out[1]],
          f"{name}: OmegaT's file has other units or sources")
    for uid, source, target, *_ in back:
        want = MEMORY.get(source, source)
        check(target == want, f"{name}: OmegaT gave {uid!r} the target {target!r}, not {want!r}")
    n = len(translated_by_memory(units_out[1]))
    want = f"imported {n}, unchanged 0, stale 0, untranslated {len(back) - n}, unknown 0"
    check(summary.strip().splitlines()[-1] == want, f"{name}: the import said {summary!r}")


def german_column(name, rows, column):
    """The import wrote the memory's German into the cells of the units it translated and left
    every other cell of the column empty."""
    for row in rows[1:]:
        unit = row[0] == "Yes" and row[1] and row[2]
        want = MEMORY.get(row[2], "") if unit else ""
        got = row[column] if column < len(row) else ""
        check(got == want, f"{name}: the list's cell for {row[1]!r} ({row[2]!r}) holds {got!r}, "
              f"not {want!r}")


def chapters_read(chapters, originals, rows, column, reader):
    """After command 12 (the list's rows set in table order, "All"), each chapter has every name
    a marked row translates, with the German of the last such row, and its own definitions of
    the others, as they were before: name -> text, chapter by chapter."""
    translated = {}
    for row in rows[1:]:
        if row[0] == "Yes" and column < len(row) and row[column]:
            translated[row[1]] = row[column]
    wants = {}
    for chapter, original in zip(chapters, originals):
        want = reader(original)
        kept = [var for var in want if var not in translated]
        want.update(translated)
        got = reader(chapter)
        for var in sorted(set(want) | set(got)):
            check(got.get(var) == want.get(var),
                  f"{chapter}: {var} reads {got.get(var)!r}, not {want.get(var)!r}")
        check(kept, f"{chapter}: no variable left untranslated, so none shows it is kept")
        wants[chapter] = want
    check(translated, "no row translated")
    return wants


def hdoc_book():
    """13 -> export -> OmegaT -> import -> 12 on the .hdoc guide."""
    work = os.path.join(WORK, "hdoc")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copytree(os.path.join(SOURCE, "examples", "guide"), os.path.join(work, "guide"))
    with open(os.path.join(work, "collect.scenario.json"), "w") as f:
        json.dump({"open": ["guide/guide.hbook"], "steps": [{"command": 13}],
                   "answers": [{"alert": "accept"}, {"alert": "decline", "expect": "Used only?"}]}, f)
    run([HOSTSIM, "run", "collect.scenario.json", "--client", CLIENT, "--save", "collected"], work)
    listed = "collected/Untitled1.hdoc"
    rows = show_list(listed, work)
    run([HOSTSIM, "xliff", "export", listed, "--language", "German", "-o", "list.de.xlf"], work)
    units = expected_units(rows, -1)
    back = omegat(os.path.join(work, "list.de.xlf"), work, units, "de-DE")
    imported = run([HOSTSIM, "xliff", "import", back, listed, "--language", "German",
                    "-o", "list-de.hdoc"], work)
    round_trip_checks("hdoc", (os.path.join(work, "list.de.xlf"), units), back, imported.stdout)

    # Exported again, the imported list gives the units OmegaT gave back (now marked translated
    # where they are), and importing them changes nothing.
    rows_de = show_list("list-de.hdoc", work)
    check([r[:4] for r in rows_de] == [r[:4] for r in rows],
          "hdoc: the import changed cells outside the German column")
    german_column("hdoc", rows_de, 4)
    run([HOSTSIM, "xliff", "export", "list-de.hdoc", "--language", "German", "-o", "again.xlf"], work)
    again = toolkit_units(os.path.join(work, "again.xlf"))
    check([u[:3] for u in again] == [u[:3] for u in toolkit_units(back)],
          "hdoc: a second export gives other units than OmegaT's")
    check(again == expected_units(rows_de, 4), "hdoc: the second export is not the list's units")
    n = len(translated_by_memory(units))
    p = run([HOSTSIM, "xliff", "import", "again.xlf", "list-de.hdoc", "--language", "German",
             "-o", "list-de-again.hdoc"], work)
    check(p.stdout.strip() == f"imported 0, unchanged {n}, stale 0, untranslated "
          f"{len(units) - n}, unknown 0", "hdoc: the second import changed something")
    check(open(os.path.join(work, "list-de.hdoc"), "rb").read() ==
          open(os.path.join(work, "list-de-again.hdoc"), "rb").read(),
          "hdoc: importing the second export changed the list")
    run([HOSTSIM, "xliff", "export", "list-de-again.hdoc", "--language", "German", "-o",
         "third.xlf"], work)
    check(open(os.path.join(work, "again.xlf"), "rb").read().replace(b"list-de.hdoc", b"X") ==
          open(os.path.join(work, "third.xlf"), "rb").read().replace(b"list-de-again.hdoc", b"X"),
          "hdoc: the third export differs from the second")

    set_german(work, "guide/guide.hbook", "list-de.hdoc", "German")
    chapters = ["guide/intro.hdoc", "guide/install.hdoc", "guide/use.hdoc"]
    chapters_read([os.path.join("out", c) for c in chapters], chapters, rows_de, 4,
                  lambda c: definitions(c, work))


def set_german(work, book, listed, language):
    with open(os.path.join(work, "set.scenario.json"), "w") as f:
        json.dump({"open": [book], "steps": [{"command": 12}],
                   "answers": [{"alert": "accept"}, {"chooser": listed},
                               {"dialog": [{"choose": "Language", "label": language},
                                           {"radio": "All"}, {"press": "Set"}]}]}, f)
    p = run([HOSTSIM, "run", "set.scenario.json", "--client", CLIENT, "--save", "out"], work)
    check("Processing ended." in p.stdout, "command 12 did not end normally")


def body_children(path):
    """The elements of the text's body of an .odt, canonical, the list's table left out."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("content.xml"))
    ns = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
    text = root.find(f"{ns}body/{ns}text")
    return [ET.canonicalize(ET.tostring(c)) for c in text
            if c.tag != "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}table"]


TABLE_NS = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"


def table_rows(path):
    """The rows of the first table of an .odt's text, each the list of its cells' elements,
    canonical (table-header-rows and table-rows looked into, as LibreOffice writes them)."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("content.xml"))
    table = next(root.iter(f"{TABLE_NS}table"))
    rows = [r for r in table.iter(f"{TABLE_NS}table-row")]
    return [[ET.canonicalize(ET.tostring(c)) for c in r
             if c.tag in (f"{TABLE_NS}table-cell", f"{TABLE_NS}covered-table-cell")] for r in rows]


def odf_book():
    """export -> OmegaT -> import -> 12 on the OpenDocument guide, its list an .odt LibreOffice
    wrote: a language the list has no column for ("Deutsch", its tag given), so that the import
    makes the column; LibreOffice then reads the list and the chapters."""
    work = os.path.join(WORK, "odf")
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(os.path.join(SOURCE, "examples", "odf"), work)
    listed = "variable-list.odt"
    before = body_children(os.path.join(work, listed))
    cells_before = table_rows(os.path.join(work, listed))
    rows = show_list(listed, work)
    lang = ["--language", "Deutsch", "--target-language", "de-DE"]
    run([HOSTSIM, "xliff", "export", listed, *lang, "-o", "list.xlf"], work)
    units = expected_units(rows, -1)
    back = omegat(os.path.join(work, "list.xlf"), work, units, "de-DE")
    imported = run([HOSTSIM, "xliff", "import", back, listed, *lang], work)
    round_trip_checks("odf", (os.path.join(work, "list.xlf"), units), back, imported.stdout)
    rows_de = show_list(listed, work)
    check([r[:-1] for r in rows_de] == rows and rows_de[0][-1] == "Deutsch",
          "odf: the import did more than add the column \"Deutsch\"")
    german_column("odf", rows_de, len(rows_de[0]) - 1)
    check(body_children(os.path.join(work, listed)) == before,
          "odf: the import rewrote elements of the list's text besides its table")
    # Every cell LibreOffice wrote is as it wrote it, attributes and all; each row only gains
    # its cell of the new column.
    rows_after = table_rows(os.path.join(work, listed))
    check(len(rows_after) == len(cells_before) and
          all(after[:-1] == cells for after, cells in zip(rows_after, cells_before)),
          "odf: the import changed cells of the list's table outside the new column")

    # Exported again, the imported list gives the units OmegaT gave back, and importing them
    # changes nothing: the list is not even written.
    column = len(rows_de[0]) - 1
    run([HOSTSIM, "xliff", "export", listed, *lang, "-o", "again.xlf"], work)
    again = toolkit_units(os.path.join(work, "again.xlf"))
    check([u[:3] for u in again] == [u[:3] for u in toolkit_units(back)],
          "odf: a second export gives other units than OmegaT's")
    check(again == expected_units(rows_de, column), "odf: the second export is not the list's units")
    written = open(os.path.join(work, listed), "rb").read()
    n = len(translated_by_memory(units))
    p = run([HOSTSIM, "xliff", "import", "again.xlf", listed, *lang], work)
    check(p.stdout.strip() == f"imported 0, unchanged {n}, stale 0, untranslated "
          f"{len(units) - n}, unknown 0", "odf: the second import changed something")
    check(open(os.path.join(work, listed), "rb").read() == written,
          "odf: importing the second export wrote the list again")

    set_german(work, "guide.odm", listed, "Deutsch")
    chapters = ["out/intro.odt", "out/install.odt", "out/use.odt"]
    saved = [c for c in chapters if os.path.exists(os.path.join(work, c))]
    check(saved == chapters, f"odf: command 12 saved {saved}")
    wants = chapters_read(saved, [os.path.basename(c) for c in saved], rows_de,
                          len(rows_de[0]) - 1, lambda c: definitions(c, work))

    # LibreOffice reads the saved chapters and the list: the German texts are there.
    text = os.path.join(work, "text")
    profile = "file://" + os.path.join(WORK, "lo-profile")
    p = subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless",
                        "--norestore", "--convert-to", "txt:Text (encoded):UTF8", "--outdir", text,
                        *[os.path.join(work, c) for c in saved], os.path.join(work, listed)],
                       capture_output=True, text=True, timeout=240)
    check(p.returncode == 0, "LibreOffice did not convert: " + p.stderr)
    print("$ soffice --headless --convert-to txt " + " ".join(saved + [listed]))
    for c in saved:
        name = os.path.splitext(os.path.basename(c))[0]
        with open(os.path.join(text, name + ".txt"), encoding="utf-8-sig") as f:
            read = f.read()
        # The variables the chapter uses show their German or, untranslated, their English.
        shown = run([HOSTSIM, "show", os.path.join(SOURCE, "examples", "odf", name + ".odt")],
                    work).stdout
        used = {json.loads(v) for v in re.findall(r'<var ("(?:[^"\\]|\\.)*")', shown)}
        used -= {quoted(line)[0] for line in shown.splitlines() if line.endswith("(system)")}
        want = wants[c]
        for var in sorted(used):
            check(var in want and want[var] in read,
                  f"LibreOffice: {name}.odt does not show {want.get(var)!r} for {var}")
        print(f"LibreOffice reads {name}.odt: " + " / ".join(
            line for line in read.splitlines() if line.strip())[:200])
    with open(os.path.join(text, "variable-list.txt"), encoding="utf-8-sig") as f:
        read = f.read()
    for source, german in MEMORY.items():
        if any(u[1] == source for u in units):
            check(german in read, f"LibreOffice: the list does not hold {german!r}")


def main():
    if not os.path.exists(OMEGAT_JAR):
        raise SystemExit(f"FAILED: {OMEGAT_JAR} is missing (omegat is in tools/packages)")
    why = java_starts()
    if why is not None:
        print(f"SKIPPED: Java cannot start, so OmegaT cannot run: {why}")
        return SKIPPED
    os.makedirs(WORK, exist_ok=True)
    hdoc_book()
    odf_book()
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("round trip: every check held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
