#!/usr/bin/python3
"""Every command on documents LibreOffice wrote, each output read back by LibreOffice and
compared object by object with its input.

usage: check_corpus.py HOSTSIM CLIENT CORPUS_DIR WORK_DIR ODF_MD

CORPUS_DIR is what make_corpus.py built. What each command may change is the table "What each
command may change in a file" of ODF_MD (docs/odf.md): a kind of object the row does not name
must come back as it was; one it names must change in at least one document of the case. One
soffice reads every document. Prints the table of object kinds by case and ends with status 1
when anything differs that the table does not allow, or a check of its own fails.
"""
import json
import os
import re
import shutil
import subprocess
import sys

import uno

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402
from make_corpus import CHAPTERS, VARIABLES, palette  # noqa: E402
from office import Office  # noqa: E402

SET = [{"dialog": [{"radio": "Yes"}, {"press": "Change Find"}]}] * 60
GERMAN = [{"alert": "accept"}, {"chooser": "variable-list.odt"},
          {"dialog": [{"choose": 1, "label": "German"}, {"radio": "All"}, {"press": "Set"}]}]

# Each case: its row of the table, the documents it opens, its steps, the answers, the files it
# writes (inputs compared with outputs) and, where the run starts from what another step wrote,
# the steps before (their output is the input).
CASES = [
    ("1", ["formatting.odt", "marks.odt", "places.odt"], None,
     [{"alert": "accept"}, {"chooser": "variable-list.odt"}] + SET),
    # The colours 55 listed, read back by the next run, which rewrites their paragraph.
    ("1, after 55", ["colours.odt"], 55,
     [{"alert": "accept"}, {"chooser": "variable-list.odt"}] + SET),
    ("7", ["places.odt", "formatting.odt"], None, GERMAN),
    # marks.odt and marks.fodt: the same document, a field in a tracked deletion.
    ("8", ["places.odt", "formatting.odt", "marks.odt", "marks.fodt"], None, [{"chooser": "variable-list.odt"}]),
    # The second chapter declares a variable it shows nowhere.
    ("9", ["places.odt", "book/" + CHAPTERS[1]], None, []),
    ("55", ["formatting.odt", "places.odt", "marks.odt", "marks.fodt", "colours.odt"], None, []),
    ("10", ["formatting.odt", "places.odt"], 55, [{"alert": "accept"}]),
    ("10, on a document no command marked", ["formatting.odt"], None, [{"alert": "accept"}]),
    ("12", ["book/Handbuch.odm"], None, GERMAN),
    ("14", ["book/Handbuch.odm"], None, [{"alert": "accept"}]),
]


# Faults known and not mended yet, shown as OPEN in the table (and told, with what changed); each
# must still show, or the check fails until it is taken off here.
OPEN = {}

# What a command does to every variable of the list of places.odt, wherever it stands (body,
# table, section, list, header, footer, footnote, endnote, frame, a table in a frame): the kind
# of change each place that shows one must show (55 marks each of them, and 10 takes the marks
# off again).
REACH = {"7": "field values", "8": "variables", "55": "colours", "10": "colours"}


def allowances(md):
    """{row: set of kinds} from the table of docs/odf.md."""
    text = open(md, encoding="utf-8").read()
    at = text.index("## What each command may change in a file")
    rows = {}
    for line in text[at:].splitlines()[1:]:
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not line.startswith("|") or cells[0] in ("command", "---"):
            continue
        said = re.sub(r"\(.*?\)", "", cells[1])  # what is in brackets explains
        kinds = set() if said.strip() == "nothing" else {k.strip() for k in said.split(",")}
        unknown = kinds - set(compare.KINDS)
        if unknown:
            sys.exit("docs/odf.md: unknown kinds %s in the row %r" % (sorted(unknown), cells[0]))
        rows[cells[0]] = kinds
    return rows


def run_hostsim(hostsim, client, folder, opens, steps, answers, out, quiet=False, checked=False):
    scenario = {"open": opens, "steps": steps, "answers": answers}
    path = os.path.join(folder, "case.scenario.json")
    os.makedirs(out, exist_ok=True)
    with open(path, "w") as f:
        json.dump(scenario, f)
    # Unchecked: command 1 asks once for every text it finds, and the answers need not be
    # counted; a script error is still told.
    r = subprocess.run([hostsim, "run", path, "--client", client, "--save", out]
                       + ([] if checked else ["--unchecked"]), capture_output=True, text=True,
                       timeout=120)
    if not quiet and (r.returncode != 0 or "script error" in r.stdout):
        sys.stdout.write(r.stdout + r.stderr)
    return r


def links_as_sources(dumped, folder, out):
    """The dump of a file the run saved, with each section's link to a file the run saved too
    named as the file that one was saved from: a book's copy links the chapters saved with it
    (from the copy, where the book links them from the book)."""
    saved, source = uno.systemPathToFileUrl(out) + "/", uno.systemPathToFileUrl(folder) + "/"
    d = dict(dumped)
    d["sections"] = [(name, source + link[len(saved):] if link.startswith(saved) else link) + tuple(rest)
                     for name, link, *rest in dumped["sections"]]
    return d


def outputs(folder, out):
    """(input, output) pairs: every document the run saved, beside the one it came from."""
    pairs = []
    for root, _, files in os.walk(out):
        for f in sorted(files):
            saved = os.path.join(root, f)
            pairs.append((os.path.join(folder, os.path.relpath(saved, out)), saved))
    return sorted(pairs)


def main():
    hostsim, client, corpus, work, md = sys.argv[1:6]
    allowed = allowances(md)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures, columns = [], []
    with Office(os.path.join(work, "office")) as office:
        dumps = {}

        def dump(path):
            if path not in dumps:
                doc = office.open(path)
                try:
                    dumps[path] = compare.dump(doc)
                finally:
                    doc.close(True)
            return dumps[path]

        for n, (row, opens, before, answers) in enumerate(CASES):
            if row not in allowed:
                sys.exit("docs/odf.md has no row %r" % row)
            folder = os.path.join(work, "case%d" % n)
            shutil.copytree(corpus, folder, ignore=shutil.ignore_patterns(".office", "out"))
            command = int(row.split(",")[0])
            out = os.path.join(folder, "out")
            for doc in opens:  # a run of its own for each: the command works on the active one
                if before:
                    # The input is what the step before wrote (saved over the corpus copy).
                    run_hostsim(hostsim, client, folder, [doc], [{"command": before}], [], folder)
                r = run_hostsim(hostsim, client, folder, [doc], [{"command": command}], answers, out)
                if r.returncode != 0:
                    failures.append("%s: hostsim ended with %d on %s" % (row, r.returncode, doc))
            seen = {k: [] for k in compare.KINDS}
            pairs = outputs(folder, out)
            if not pairs and allowed[row]:
                failures.append("%s: no document was saved" % row)
            for src, saved in pairs:
                after = links_as_sources(dump(saved), folder, out)
                changes = compare.compare(dump(src), after)
                failures += reached(row, os.path.relpath(src, folder), dump(src), after, changes)
                failures += deletions_kept(row, os.path.relpath(src, folder), dump(src), after)
                # A declaration no row of the list names is no command's: it stays as it was.
                listed = {name for name, _, _ in VARIABLES}
                theirs = [[d for d in dump(p)["declarations"] if d[0] not in listed]
                          for p in (src, saved)]
                if theirs[0] != theirs[1]:
                    changes["declarations"].append("not in the list: %s -> %s" % tuple(theirs))
                    failures.append("%s: %s: a declaration no command wrote changed: %s -> %s"
                                    % (row, os.path.relpath(src, folder), *theirs))
                for kind, what in changes.items():
                    seen[kind] += ["%s: %s" % (os.path.relpath(src, folder), w) for w in what]
            column = {}
            for kind in compare.KINDS:
                if (row, kind) in OPEN and not seen[kind]:
                    failures.append("%s: %s is kept now: take it off OPEN" % (row, kind))
                if not seen[kind]:
                    column[kind] = "kept"
                elif kind in allowed[row]:
                    column[kind] = "changed"
                elif (row, kind) in OPEN:
                    column[kind] = "OPEN"
                    print("open, not mended yet: %s: %s changed: %s\n    %s" % (
                        row, kind, OPEN[(row, kind)], "\n    ".join(seen[kind][:6])))
                else:
                    column[kind] = "FAIL"
                    failures.append("%s: %s changed:\n    %s" % (row, kind, "\n    ".join(seen[kind][:30])))
            did = [k for k in allowed[row] if seen[k]]
            if allowed[row] and not did:
                failures.append("%s: the command changed nothing it is for (%s)" % (row, sorted(allowed[row])))
            columns.append((row, column))
        failures += comments_there(corpus, dump)
        failures += notes_read_back(hostsim, client, corpus, office)
        failures += notes_follow(hostsim, client, corpus, work, office)
        failures += book_read_back(hostsim, client, corpus, work, office)
        failures += links_moved(hostsim, client, corpus, work, office)
    failures += own_checks(hostsim, client, corpus, work)
    print_table(columns)
    for f in failures:
        print("FAILED " + f)
    sys.exit(1 if failures else 0)


def places_of(dumped):
    """Where the variables of the list stand: {place: [names]}."""
    listed = {name for name, _, _ in VARIABLES}
    places = {}
    for where, name in dumped["variables"]:
        if name in listed:
            places.setdefault(where.split("/")[0], []).append(name)
    return places


def reached(row, name, before, after, changes):
    """Every place of places.odt showing a variable of the list got what the command does to
    each (REACH)."""
    failures = []
    if row in REACH and name == "places.odt":
        kind = REACH[row]
        for place in places_of(before):
            if kind == "variables":
                left = places_of(after).get(place, [])
                if left:
                    failures.append("%s: %s: %s still shows variables %s" % (row, name, place, left))
            elif kind == "field values":
                was = [v for v in before["field values"] if v[0].startswith(place)]
                if not [v for v in was if v not in after["field values"]]:
                    failures.append("%s: %s: no value changed in %s" % (row, name, place))
            elif not any(c.startswith(place) for c in changes[kind]):
                failures.append("%s: %s: no %s changed in %s" % (row, name, kind, place))
    return failures


def deleted(dumped):
    """What stands in each tracked deletion, with its properties: [(paragraph, tokens)]."""
    out = []
    for where, _, tokens in dumped["paragraphs"]:
        inside = None
        for key, props in tokens:
            if key.startswith("{Redline Delete start"):
                inside = []
            elif key.startswith("{Redline Delete end") and inside is not None:
                out.append((where, tuple(inside)))
                inside = None
            elif inside is not None:
                inside.append((key, props))
    return out


def deletions_kept(row, name, before, after):
    """No command changes the text in a tracked deletion: it is no text of the document."""
    was, now = deleted(before), deleted(after)
    if was != now:
        return ["%s: %s: the text in a tracked deletion changed: %s -> %s" % (row, name, was[:3], now[:3])]
    return []


def own_checks(hostsim, client, corpus, work):
    """What the table cannot show: opening and saving without a command gives the same bytes;
    an encrypted document is refused as what it is."""
    failures = []
    folder = os.path.join(work, "own")
    shutil.copytree(corpus, folder, ignore=shutil.ignore_patterns(".office", "out"))
    names = ["places.odt", "formatting.odt", "marks.odt", "marks.fodt", "book/Handbuch.odm"]
    for name in names + ["book/" + c for c in CHAPTERS]:
        path = os.path.join(folder, name)
        # Beside it: a copy in another folder has its relative links rewritten (links_moved).
        same = os.path.join(os.path.dirname(path), "same" + os.path.splitext(name)[1])
        if os.path.exists(same):
            os.remove(same)
        subprocess.run([hostsim, "shell", path, "--client", client], input="save 1 %s\nquit\n" % same,
                       capture_output=True, text=True, timeout=60)
        if not os.path.exists(same) or open(path, "rb").read() != open(same, "rb").read():
            failures.append("%s: saved without a change, it is not the same file" % name)
    failures += colours_read_back(hostsim, client, folder)
    r = run_hostsim(hostsim, client, folder, ["encrypted.odt"], [], [], os.path.join(folder, "out"),
                    quiet=True, checked=True)
    said = r.stdout + r.stderr
    if r.returncode == 0 or "encrypted.odt: content.xml: the document is encrypted" not in said:
        failures.append("encrypted.odt: not refused as encrypted (%d): %s" % (r.returncode, said[-300:]))
    return failures


# The comments make_corpus.py wrote, as LibreOffice reads them: (file, author, text, range).
COMMENTS = [
    ("marks.odt", "Reviewer", "Which care?", " with care"),
    ("marks.odt", "Editor", "A note on the bookmark.", ""),
    ("formatting.odt", "Reviewer", "How dry?", " dry"),
]


def comments_there(corpus, dump):
    """The comments row of the table holds real comments: the corpus has them."""
    got = sorted((name, author, content, anchor) for name in {c[0] for c in COMMENTS}
                 for _, author, content, anchor in dump(os.path.join(corpus, name))["comments"])
    return [] if got == sorted(COMMENTS) else ["the corpus's comments are %s, not %s" % (got, COMMENTS)]


def notes_read_back(hostsim, client, corpus, office):
    """The text of each footnote and endnote, as the host has it, is the whole text LibreOffice
    shows in it (fields and all)."""
    path = os.path.join(corpus, "places.odt")
    doc = office.open(path)
    try:
        want = [doc.Footnotes.getByIndex(i).getString() for i in range(doc.Footnotes.getCount())]
        want += [doc.Endnotes.getByIndex(i).getString() for i in range(doc.Endnotes.getCount())]
    finally:
        doc.close(True)
    r = subprocess.run([hostsim, "shell", path, "--client", client], input="show\nquit\n",
                       capture_output=True, text=True, timeout=60)
    got = re.findall(r'<footnote "((?:[^"\\]|\\.)*)">', r.stdout)
    return [] if sorted(got) == sorted(want) and want else [
        "places.odt: the notes' texts are %s, LibreOffice shows %s" % (got, want)]


def note_texts(doc):
    """What LibreOffice shows in each footnote and endnote of a document."""
    return sorted([doc.Footnotes.getByIndex(i).getString() for i in range(doc.Footnotes.getCount())] +
                  [doc.Endnotes.getByIndex(i).getString() for i in range(doc.Endnotes.getCount())])


def notes_follow(hostsim, client, corpus, work, office):
    """After command 7 (German), before any save, the notes' texts the host shows are what
    LibreOffice shows in them once the document is saved: they follow their fields."""
    folder = os.path.join(work, "notes")
    shutil.copytree(corpus, folder, ignore=shutil.ignore_patterns(".office", "out"))
    r = subprocess.run([hostsim, "shell", "places.odt", "--client", client],
                       input="command 7\ny\nvariable-list.odt\nchoose 1 German\npress Set\nshow\n"
                             "save 1 saved.odt\nquit\n", capture_output=True, text=True, timeout=60, cwd=folder)
    shown = sorted(re.findall(r'<footnote "((?:[^"\\]|\\.)*)">', r.stdout))
    path = os.path.join(folder, "saved.odt")
    if not os.path.exists(path):
        return ["places.odt after 7: not saved: %s" % r.stdout[-300:]]
    doc = office.open(path)
    try:
        want = note_texts(doc)
    finally:
        doc.close(True)
    german = [de for _, _, de in VARIABLES]
    if shown != want or not any(de in t for t in want for de in german):
        return ["places.odt after 7, before the save: the host shows the notes %s, LibreOffice shows "
                "%s once saved" % (shown, want)]
    return []


def user_fields(doc):
    """(name, what it shows) of every user field of a document, in its order."""
    out = []
    e = doc.TextFields.createEnumeration()
    while e.hasMoreElements():
        f = e.nextElement()
        if f.supportsService("com.sun.star.text.TextField.User"):
            out.append((f.TextFieldMaster.Name, f.getPresentation(False)))
    return out


# Each way a book's files are saved after command 12 (German): the folder the book is read from
# then, and the hostsim call that ran the command and saved.
BOOK_SAVES = [
    ("run --save DIR", "out", lambda hostsim, client, folder: run_hostsim(
        hostsim, client, folder, ["book/Handbuch.odm"], [{"command": 12}], GERMAN,
        os.path.join(folder, "out"), checked=True)),
    ("shell, save all", ".", lambda hostsim, client, folder: subprocess.run(
        [hostsim, "shell", os.path.join(folder, "book", "Handbuch.odm"), "--client", client],
        input="command 12\ny\nvariable-list.odt\nchoose 1 German\npress Set\nsave all\nquit\n",
        capture_output=True, text=True, timeout=60, cwd=folder)),
]


def book_read_back(hostsim, client, corpus, work, office):
    """After command 12 (German) and the saves, LibreOffice opens the master document with its
    links updated and shows the German values everywhere: in the master's own text and in every
    chapter (it shows the master's declaration of a name in all of them)."""
    failures = []
    english = {name: en for name, en, _ in VARIABLES}
    german = {name: de for name, _, de in VARIABLES}
    doc = office.open(os.path.join(corpus, "book", "Handbuch.odm"), update_links=True)
    try:
        before = user_fields(doc)  # the master's own and its chapters'
    finally:
        doc.close(True)
    if len(before) <= 1 or any(value != english.get(name) for name, value in before):
        failures.append("Handbuch.odm: the corpus book with its links updated shows %s, not the "
                        "English values of its master and chapters" % before)
    for n, (how, saved, run) in enumerate(BOOK_SAVES):
        folder = os.path.join(work, "book%d" % n)
        shutil.copytree(corpus, folder, ignore=shutil.ignore_patterns(".office", "out"))
        r = run(hostsim, client, folder)
        path = os.path.join(folder, saved, "book", "Handbuch.odm")
        if r.returncode != 0 or not os.path.exists(path):
            failures.append("%s: hostsim ended with %d: %s" % (how, r.returncode, r.stdout[-400:]))
            continue
        # The chapters saved with it, beside it as beside the book.
        want = [os.path.normpath(os.path.join(os.path.dirname(path), c)) for c in CHAPTERS]
        got = chapter_links(office, path)
        if got != want:
            failures.append("%s: the saved book links %s, not the chapters saved with it %s" % (how, got, want))
        doc = office.open(path, update_links=True)
        try:
            shown = user_fields(doc)
        finally:
            doc.close(True)
        wrong = [(name, value) for name, value in shown if value != german.get(name)]
        if [name for name, _ in shown] != [name for name, _ in before] or wrong:
            failures.append("%s: the book with its links updated shows %s, not the German "
                            "values of the fields it showed before (%s)" % (how, shown, before))
    return failures


def chapter_links(office, path):
    """The files LibreOffice finds the chapters of a master document in, in its order."""
    doc = office.open(path)
    try:
        return [uno.fileUrlToSystemPath(s.FileLink.FileURL) for s in
                (doc.TextSections.getByName(n) for n in doc.TextSections.getElementNames())
                if s.FileLink.FileURL]
    finally:
        doc.close(True)


# Copies saved into other folders than the file's: (file, where the copy goes, from the copy).
MOVED = [
    ("book/Handbuch.odm", "elsewhere/Handbuch.odm"),
    ("book/Handbuch.odm", "Handbuch.odm"),
    ("book/Handbuch.odm", "a/b/c/Handbuch Kopie.odm"),
    ("marks.odt", "elsewhere/marks.odt"),
    ("marks.odt", "a/b/c/marks Kopie.odt"),
    ("marks.fodt", "elsewhere/marks.fodt"),
]


def linked_files(office, path):
    """The files LibreOffice finds a document's links in, in its order: its sections' (a master
    document's chapters), its linked images' and its hyperlinks' to files."""
    doc = office.open(path)
    try:
        dumped = compare.dump(doc)
    finally:
        doc.close(True)
    at = compare.CHAR_PROPS.index("HyperLinkURL")
    urls = [link for _, link, *_ in dumped["sections"]]
    urls += [image[5] for image in dumped["images"]]
    for _, _, tokens in dumped["paragraphs"]:
        for _, props in tokens:
            link = props[at] if props else ""
            if link and (not urls or urls[-1] != link):
                urls.append(link)
    return [uno.fileUrlToSystemPath(u) for u in urls if u and u.startswith("file:")]


def links_moved(hostsim, client, corpus, work, office):
    """A copy saved into another folder (save N PATH) links the same files as the file: the
    chapters, images and files of hyperlinks LibreOffice finds from the copy are the ones it
    finds from the original, and they are there."""
    failures = []
    folder = os.path.join(work, "moved")
    shutil.copytree(corpus, folder, ignore=shutil.ignore_patterns(".office", "out"))

    def links(path):
        return linked_files(office, path)
    for name, to in MOVED:
        src, copy = os.path.join(folder, name), os.path.join(folder, to)
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        subprocess.run([hostsim, "shell", src, "--client", client], input="save 1 \"%s\"\nquit\n" % copy,
                       capture_output=True, text=True, timeout=60)
        want = links(src)
        got = links(copy) if os.path.exists(copy) else None
        if not want or got != want or not all(os.path.exists(p) for p in want):
            failures.append("%s saved as %s links %s, not the files %s" % (name, to, got, want))
    return failures


def colours_read_back(hostsim, client, folder):
    """Every colour of the palette paragraph is the colour the host sees, exactly, also when
    the file's colour list (written by 55) gives it: hostsim's own dump of the document is
    read, "c7" in "#b2b2b2" is {colour #b2b2b2 direct}"c7"."""
    failures = []
    run_hostsim(hostsim, client, folder, ["colours.odt"], [{"command": 55}], [], folder)
    r = subprocess.run([hostsim, "shell", os.path.join(folder, "colours.odt"), "--client", client],
                       input="show\nquit\n", capture_output=True, text=True, timeout=60)
    line = next((l for l in r.stdout.splitlines() if '"c0"' in l), "")
    shown = dict((text, colour) for colour, text in
                 re.findall(r'(?:\{colour (\S+) direct\})?"(c\d+)"', line))
    names = {"Black": "#000000", "White": "#ffffff", "yellow": "#ffff00", "cyan": "#00ffff",
             "magenta": "#ff00ff"}
    want = [c for c in palette() if c != 0xFF0000]
    wrong = [(i, "#%06x" % rgb, shown.get("c%d" % i)) for i, rgb in enumerate(want)
             if names.get(shown.get("c%d" % i), shown.get("c%d" % i)) != "#%06x" % rgb]
    if not line or wrong:
        failures.append("colours.odt after 55: %d of %d palette colours not read back as they "
                        "are (index, colour, as read): %s" % (len(wrong), len(want), wrong[:6]))
    return failures


def print_table(columns):
    heads = [re.sub(r",.*", "*", row) for row, _ in columns]
    width = max(len(k) for k in compare.KINDS)
    print("%-*s | %s" % (width, "object kind", " | ".join("%-7s" % h for h in heads)))
    print("-" * width + "-|-" + "-|-".join("-" * 7 for _ in heads))
    for kind in compare.KINDS:
        print("%-*s | %s" % (width, kind, " | ".join("%-7s" % col[kind] for _, col in columns)))
    print("(*: %s)" % "; ".join(row for row, _ in columns if "," in row))


if __name__ == "__main__":
    main()
