#!/usr/bin/python3
# Has LibreOffice (headless, through UNO) write the chapter and the list of the OpenDocument book
# benchmark: one chapter of about 33 pages with 200 user fields declared and 50 of them shown,
# tables, lists, footnotes, bookmarks and cross-references to them; and a list of 2000 rows with
# three languages, whose first 200 names are the chapter's. Copies of the chapter make the book.
#
#   /usr/bin/python3 tests/bench/make_book_corpus.py OUTDIR
#
# LibreOffice runs with a profile in OUTDIR/profile and a pipe name of its own, and is stopped by
# its process id. Writes OUTDIR/chapter.odt and OUTDIR/list.odt.
import os
import random
import shutil
import signal
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK

FIELDS = 200          # declared in the chapter
SHOWN = 50            # of them shown in its text
LIST_ROWS = 2000
PARAGRAPHS = 330      # with the tables, lists and notes about 33 pages
WORDS = ("the of and to in is for with on that by this be are as from at or an it not which "
         "settings window document variable chapter list button menu open save print page table "
         "value field user language translate book format style text line column row cell "
         "dialog select choose install configure network server client update version").split()


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def sentence(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words)).capitalize() + "."


def connect(outdir):
    pipe = "varsync-bench-%d" % os.getpid()
    profile = os.path.join(outdir, "profile")
    office = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
         "-env:UserInstallation=file://" + profile,
         "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(120):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
            return office, desktop
        except Exception:
            if office.poll() is not None:
                sys.exit("LibreOffice ended before it could be reached")
            time.sleep(0.5)
    office.kill()
    sys.exit("LibreOffice could not be reached")


def new_document(desktop):
    return desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, (prop("Hidden", True),))


def save(doc, path):
    doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(path)),
                   (prop("FilterName", "writer8"),))
    doc.close(True)


def field_name(i):
    return "Var %04d" % i


def write_chapter(desktop, path):
    rng = random.Random(29)
    doc = new_document(desktop)
    text = doc.Text
    cursor = text.createTextCursor()
    masters = []
    for i in range(FIELDS):
        master = doc.createInstance("com.sun.star.text.FieldMaster.User")
        master.Name = field_name(i)
        master.Content = "definition %d of %s" % (i, rng.choice(WORDS))
        masters.append(master)

    def paragraph(style="Standard"):
        cursor.ParaStyleName = style

    def end_paragraph():
        text.insertControlCharacter(cursor, PARAGRAPH_BREAK, False)

    shown = 0
    bookmarks = 0
    for p in range(PARAGRAPHS):
        if p % 30 == 0:
            paragraph("Heading 1")
            text.insertString(cursor, "Chapter part %d" % (p // 30 + 1), False)
            end_paragraph()
        paragraph("Standard")
        text.insertString(cursor, sentence(rng, 30) + " ", False)
        if shown < SHOWN and p % 6 == 1:
            field = doc.createInstance("com.sun.star.text.TextField.User")
            field.attachTextFieldMaster(masters[(shown * 4) % FIELDS])
            text.insertTextContent(cursor, field, False)
            shown += 1
            text.insertString(cursor, " " + sentence(rng, 12), False)
        if p % 15 == 3:
            mark = doc.createInstance("com.sun.star.text.Bookmark")
            mark.Name = "Mark %d" % bookmarks
            text.insertTextContent(cursor, mark, False)
            bookmarks += 1
            text.insertString(cursor, sentence(rng, 6), False)
        if p % 15 == 9 and bookmarks:
            ref = doc.createInstance("com.sun.star.text.TextField.GetReference")
            ref.ReferenceFieldSource = 2  # a bookmark
            ref.SourceName = "Mark %d" % (bookmarks - 1)
            ref.ReferenceFieldPart = 1  # its text
            text.insertString(cursor, " See ", False)
            text.insertTextContent(cursor, ref, False)
            text.insertString(cursor, ".", False)
        if p % 14 == 5:
            note = doc.createInstance("com.sun.star.text.Footnote")
            text.insertTextContent(cursor, note, False)
            note.String = sentence(rng, 10)
        end_paragraph()
        if p % 40 == 20:
            table = doc.createInstance("com.sun.star.text.TextTable")
            table.initialize(8, 4)
            text.insertTextContent(cursor, table, False)
            for r in range(8):
                for c in range(4):
                    table.getCellByName("ABCD"[c] + str(r + 1)).String = sentence(rng, 3)
        if p % 40 == 30:
            paragraph("List")
            cursor.NumberingStyleName = "List 1"  # bullets
            for item in range(6):
                text.insertString(cursor, sentence(rng, 8), False)
                end_paragraph()
            cursor.NumberingStyleName = ""
    doc.refresh()
    save(doc, path)
    return shown


def write_list(desktop, path):
    rng = random.Random(30)
    doc = new_document(desktop)
    text = doc.Text
    cursor = text.createTextCursor()
    cursor.ParaStyleName = "Table"
    text.insertString(cursor, "Variable list", False)
    table = doc.createInstance("com.sun.star.text.TextTable")
    table.initialize(LIST_ROWS + 1, 6)
    text.insertControlCharacter(cursor, PARAGRAPH_BREAK, False)
    cursor.ParaStyleName = "Standard"
    text.insertTextContent(cursor, table, False)
    rows = [("Set", "Variable name", "English", "Comment", "German", "French")]
    for i in range(LIST_ROWS):
        word = rng.choice(WORDS)
        rows.append(("Yes", field_name(i), "English %d %s" % (i, word), "",
                     "Deutsch %d %s" % (i, word), "Français %d %s" % (i, word)))
    table.setDataArray(tuple(rows))
    save(doc, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_book_corpus.py OUTDIR")
    outdir = os.path.abspath(sys.argv[1])
    os.makedirs(outdir, exist_ok=True)
    office, desktop = connect(outdir)
    try:
        shown = write_chapter(desktop, os.path.join(outdir, "chapter.odt"))
        write_list(desktop, os.path.join(outdir, "list.odt"))
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes when the office does
        office.wait(timeout=30)
    finally:
        if office.poll() is None:
            os.kill(office.pid, signal.SIGKILL)
            office.wait()
        shutil.rmtree(os.path.join(outdir, "profile"), ignore_errors=True)
    print("chapter.odt: %d fields declared, %d shown; list.odt: %d rows" % (FIELDS, shown, LIST_ROWS))


if __name__ == "__main__":
    main()
