#!/usr/bin/python3
"""Builds a corpus of documents authored by LibreOffice itself, through UNO.

usage: make_corpus.py OUT_DIR

Each kind of document has a function of its own (doc_* below), which fills a new Writer document;
OUT_DIR receives what LibreOffice writes for it. One soffice runs for the whole corpus, with a
profile inside OUT_DIR and a pipe name of its own, and is stopped by its process id.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uno  # noqa: E402
from com.sun.star.lang import Locale  # noqa: E402
from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK  # noqa: E402
from com.sun.star.text import SectionFileLink  # noqa: E402
from office import Office, prop, url  # noqa: E402

# The variables of the corpus, with their English and German texts (the variable list).
VARIABLES = [
    ("Product", "Widget Pro", "Widget Profi"),
    ("Company", "Acme Tools", "Acme Werkzeuge"),
    ("Edition", "Second edition", "Zweite Ausgabe"),
    ("Contact", "Support desk", "Kundendienst"),
    ("Series", "Widget line", "Widget-Reihe"),
]
ENGLISH = {name: en for name, en, _ in VARIABLES}

WRITER = "writer8"
FLAT = "OpenDocument Text Flat XML"
MASTER = "writerglobal8"


def set_props(obj, props):
    for k, v in props.items():
        if k == "Name":
            obj.setName(v)  # a mark's name is no property
        else:
            obj.setPropertyValue(k, v)


class Builder:
    """Writes into one document: paragraphs, fields, marks, through a cursor at the end."""

    def __init__(self, office, doc):
        self.office, self.doc = office, doc
        self.masters = {}

    def master(self, name, content=None, value=None):
        """The document's user field declaration of that name (a number one with value)."""
        if name not in self.masters:
            m = self.doc.createInstance("com.sun.star.text.fieldmaster.User")
            m.Name = name
            if value is not None:
                m.IsExpression = True
                m.Value = value
            else:
                m.Content = content if content is not None else ENGLISH[name]
            self.masters[name] = m
        return self.masters[name]

    def field(self, text, name, number_format=None):
        f = self.doc.createInstance("com.sun.star.text.textfield.User")
        f.attachTextFieldMaster(self.masters.get(name) or self.master(name))
        if number_format is not None:
            f.NumberFormat = number_format
        text.insertTextContent(text.getEnd(), f, False)
        return f

    def note(self, text, kind, parts):
        """A footnote or endnote (kind) at the end of text, of parts: texts, and "$Name" for a
        user field."""
        note = self.doc.createInstance("com.sun.star.text." + kind)
        text.insertTextContent(text.getEnd(), note, False)
        for part in parts:
            if part.startswith("$"):
                self.field(note, part[1:])
            else:
                self.add(note, part)
        return note

    @staticmethod
    def add(text, s):
        text.insertString(text.getEnd(), s, False)

    @staticmethod
    def para(text):
        text.insertControlCharacter(text.getEnd(), PARAGRAPH_BREAK, False)

    def formatted(self, text, s, **props):
        """s at the end of text with direct character properties."""
        cursor = text.createTextCursorByRange(text.getEnd())
        text.insertString(cursor, s, True)
        for k, v in props.items():
            cursor.setPropertyValue(k, v)
        cursor.collapseToEnd()
        # What follows is plain again.
        for k in props:
            cursor.setPropertyToDefault(k)
        return cursor

    def ranged(self, text, s, service, **props):
        """s at the end of text, inside a new text content of the service (a mark, a comment)."""
        start = text.getEnd().getStart()
        cursor = text.createTextCursorByRange(text.getEnd())
        text.insertString(cursor, s, True)
        content = self.doc.createInstance(service)
        set_props(content, props)
        text.insertTextContent(cursor, content, True)
        del start
        return content

    def comment(self, text, s, after, author, content):
        """s and after at the end of text, a comment over s, selected from its start. (LibreOffice
        7.4 refused, "no SwTextAttr inserted?", comments over text selected backwards and over
        the last characters of a paragraph that held no field yet.)"""
        self.add(text, s + after)
        cursor = text.createTextCursorByRange(text.getEnd())
        cursor.goLeft(len(after) + len(s), False)
        cursor.goRight(len(s), True)
        content_ = self.doc.createInstance(ANNOTATION)
        set_props(content_, {"Author": author, "Content": content})
        text.insertTextContent(cursor, content_, True)
        return content_

    def point(self, text, service, **props):
        content = self.doc.createInstance(service)
        set_props(content, props)
        text.insertTextContent(text.getEnd(), content, False)
        return content


def save(doc, path, flt, password=None):
    args = [prop("FilterName", flt), prop("Overwrite", True)]
    if password:
        args.append(prop("Password", password))
    doc.storeToURL(url(path), tuple(args))


def png(path, rgb=(200, 30, 30), size=8):
    """A small PNG of one colour (an image for the documents to embed or link)."""
    raw = b"".join(b"\0" + bytes(rgb) * size for _ in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def graphic(b, text, path, linked=False):
    """An image, embedded, or linked: a graphic the graphic provider loads as a link (LibreOffice
    7.4 embeds what a GraphicURL or the dispatcher's InsertGraphic gives, AsLink or not)."""
    g = b.doc.createInstance("com.sun.star.text.TextGraphicObject")
    if linked:
        provider = b.office.service("com.sun.star.graphic.GraphicProvider")
        g.Graphic = provider.queryGraphic((prop("URL", url(path)), prop("LoadAsLink", True)))
    else:
        g.GraphicURL = url(path)
    g.AnchorType = uno.Enum("com.sun.star.text.TextContentAnchorType", "AS_CHARACTER")
    size = uno.createUnoStruct("com.sun.star.awt.Size")
    size.Width = size.Height = 800
    g.Size = size
    text.insertTextContent(text.getEnd(), g, False)
    return g


# ---- the kinds of document ----

def doc_places(office, out):
    """User fields wherever a writer puts them: body, table, section, list, header, footer,
    footnote, endnote, frame, a table inside a frame; Edition only in the header, Contact only in
    the footer, Series only in a note and a frame."""
    doc = office.new()
    b, text = Builder(office, doc), doc.Text
    b.add(text, "The ")
    b.field(text, "Product")
    b.add(text, " by ")
    b.field(text, "Company")
    b.add(text, " costs ")
    # A number field shown with thousands and two decimals: "1,234.50".
    b.master("Price", value=1234.5)
    formats, en = doc.NumberFormats, Locale("en", "US", "")
    key = formats.queryKey("#,##0.00", en, False)
    b.field(text, "Price", number_format=key if key >= 0 else formats.addNew("#,##0.00", en))
    b.add(text, ".")
    b.note(text, "Footnote", ["Made for ", "$Series", " (", "$Product", ")."])
    b.para(text)
    table = doc.createInstance("com.sun.star.text.TextTable")
    table.initialize(2, 2)
    text.insertTextContent(text.getEnd(), table, False)
    table.RepeatHeadline = True
    table.HeaderRowCount = 1
    cell = table.getCellByName("A1")
    b.add(cell, "Name")
    b.add(table.getCellByName("B1"), "Maker")
    b.field(table.getCellByName("A2"), "Product")
    b.field(table.getCellByName("B2"), "Company")
    b.add(text, "After the table.")
    b.para(text)
    numbering = doc.StyleFamilies.getByName("NumberingStyles").getElementNames()
    cursor = text.createTextCursorByRange(text.getEnd())
    b.add(text, "A list item with ")
    b.field(text, "Company")
    cursor.gotoEnd(True)
    cursor.NumberingStyleName = sorted(numbering)[0]
    b.para(text)
    cursor = text.createTextCursorByRange(text.getEnd())
    cursor.NumberingStyleName = ""
    b.add(text, "An endnote")
    b.note(text, "Endnote", ["Ask the ", "$Contact", "."])
    b.add(text, " and a frame: ")
    frame = doc.createInstance("com.sun.star.text.TextFrame")
    frame.Name = "Sidebar"
    frame.AnchorType = uno.Enum("com.sun.star.text.TextContentAnchorType", "AT_PARAGRAPH")
    size = uno.createUnoStruct("com.sun.star.awt.Size")
    size.Width, size.Height = 6000, 3000
    frame.Size = size
    text.insertTextContent(text.getEnd(), frame, False)
    ftext = frame.getText()
    b.add(ftext, "The ")
    b.field(ftext, "Series")
    b.add(ftext, " in a frame.")
    inner = doc.createInstance("com.sun.star.text.TextTable")
    inner.initialize(1, 1)
    ftext.insertTextContent(ftext.getEnd(), inner, False)
    b.field(inner.getCellByName("A1"), "Edition")
    b.para(text)
    # Last: text added at the end of the document after a section goes into it.
    section = doc.createInstance("com.sun.star.text.TextSection")
    section.Name = "Details"
    b.add(text, "In a section: ")
    b.field(text, "Product")
    cursor = text.createTextCursorByRange(text.getEnd())
    cursor.gotoStartOfParagraph(True)
    text.insertTextContent(cursor, section, True)
    style = doc.StyleFamilies.getByName("PageStyles").getByName("Standard")
    style.HeaderIsOn = True
    style.FooterIsOn = True
    b.add(style.HeaderText, "Header: ")
    b.field(style.HeaderText, "Edition")
    b.add(style.FooterText, "Footer: ")
    b.field(style.FooterText, "Contact")
    save(doc, os.path.join(out, "places.odt"), WRITER)
    doc.close(True)


def doc_formatting(office, out):
    """Direct formatting beside variables and beside the texts command 1 makes variables of:
    underline, superscript, subscript, strike-through, language, highlighting; the standard
    palette's colours; a warning in the writer's own red, with a comment after its variable."""
    doc = office.new_model()
    b, text = Builder(office, doc), doc.Text
    b.add(text, "Widget Pro")
    b.formatted(text, "\u00ae", CharEscapement=33, CharEscapementHeight=58)
    b.add(text, " is made by Acme Tools. ")
    b.formatted(text, "Underlined", CharUnderline=1)
    b.add(text, ", ")
    b.formatted(text, "struck", CharStrikeout=1)
    b.add(text, ", H")
    b.formatted(text, "2", CharEscapement=-33, CharEscapementHeight=58)
    b.add(text, "O, ")
    b.formatted(text, "Deutsch", CharLocale=Locale("de", "DE", ""))
    b.add(text, ", ")
    b.formatted(text, "highlighted", CharBackColor=0xFFFF00)
    b.add(text, " and ")
    b.field(text, "Product")
    b.formatted(text, " bold", CharWeight=150.0)
    b.para(text)
    b.formatted(text, "Warning: ", CharColor=0xFF0000)
    b.add(text, "keep the ")
    b.field(text, "Product")
    b.comment(text, " dry", ".", "Reviewer", "How dry?")
    b.para(text)
    # Colours of every kind of value; each a span of its own.
    for i, rgb in enumerate([0x1A2B3C, 0x729FCF, 0x3465A4, 0xC9211E, 0xFF8000, 0x77BC65,
                             0x9E1F63, 0x813709, 0xB2B2B2, 0x00A933]):
        b.formatted(text, "colour %d" % i, CharColor=rgb)
        b.add(text, " ")
    b.add(text, "by Acme Tools.")
    save(doc, os.path.join(out, "formatting.odt"), WRITER)
    doc.close(True)


PALETTE = "/usr/lib/libreoffice/share/palette/standard.soc"


def palette():
    """LibreOffice's standard palette (120 colours), as integers; a few of its own where the
    installation has none."""
    try:
        import re
        text = open(PALETTE, encoding="utf-8").read()
        return [int(v, 16) for v in re.findall(r'draw:color="#([0-9a-fA-F]{6})"', text)]
    except OSError:
        return [0x1A2B3C, 0x729FCF, 0x3465A4, 0xC9211E, 0xFF8000]


def doc_colours(office, out):
    """A paragraph of every colour of the standard palette, ending in a text command 1 turns
    into a variable (so that it rewrites the paragraph), and a variable for command 55 to mark;
    no text is in red."""
    doc = office.new()
    b, text = Builder(office, doc), doc.Text
    b.add(text, "The ")
    b.field(text, "Product")
    b.add(text, " in every colour.")
    b.para(text)
    for i, rgb in enumerate(c for c in palette() if c != 0xFF0000):
        b.formatted(text, "c%d" % i, CharColor=rgb)
        b.add(text, " ")
    b.add(text, "by Acme Tools.")
    save(doc, os.path.join(out, "colours.odt"), WRITER)
    doc.close(True)


ANNOTATION = "com.sun.star.text.textfield.Annotation"


def doc_part(office, out):
    """A text of its own, which marks.odt shows in a linked section."""
    doc = office.new()
    Builder.add(doc.Text, "A part kept in a file of its own.")
    save(doc, os.path.join(out, PART), WRITER)
    doc.close(True)


PART = "a part.odt"


def doc_marks(office, out, image_dir):
    """Between two texts command 1 turns into variables (Widget Pro ... Acme Tools): a reference
    mark (and a cross-reference to it), a ranged index entry, a
    bookmark, a tracked insertion, a hyperlink, an embedded and a linked image; after them the
    links to files beside it that a copy elsewhere must keep naming: a hyperlink to a chapter of
    the book (LibreOffice writes it relative), the linked image and a section linked to a file.
    Comments: one over " with care", right after the first text, one at a point between the two;
    a model without a view (Office.new_model), which comments do not end."""
    doc = office.new_model()
    b, text = Builder(office, doc), doc.Text
    b.add(text, "Use Widget Pro")
    b.comment(text, " with care", " and ", "Reviewer", "Which care?")
    b.ranged(text, "the cable", "com.sun.star.text.ReferenceMark", Name="cable")
    b.add(text, ", ")
    b.ranged(text, "power supply", "com.sun.star.text.DocumentIndexMark")
    b.add(text, ", ")
    b.point(text, "com.sun.star.text.Bookmark", Name="here")
    b.point(text, ANNOTATION, Author="Editor", Content="A note on the bookmark.")
    doc.RecordChanges = True
    b.add(text, "newly added ")
    doc.RecordChanges = False
    cursor = text.createTextCursorByRange(text.getEnd())
    text.insertString(cursor, "the manual", True)
    cursor.HyperLinkURL = "https://example.org/manual"
    cursor.collapseToEnd()
    cursor.HyperLinkURL = ""
    b.add(text, " from Acme Tools.")
    b.para(text)
    b.add(text, "See ")
    ref = doc.createInstance("com.sun.star.text.textfield.GetReference")
    ref.ReferenceFieldSource = 0  # a reference mark
    ref.SourceName = "cable"
    ref.ReferenceFieldPart = 2  # its text
    text.insertTextContent(text.getEnd(), ref, False)
    b.add(text, ". Logo: ")
    graphic(b, text, os.path.join(image_dir, "my logo.png"))
    b.add(text, ", linked: ")
    graphic(b, text, os.path.join(image_dir, "my logo.png"), linked=True)
    b.add(text, ".")
    b.para(text)
    # A tracked deletion of a field.
    b.add(text, "Deleted: ")
    b.field(text, "Company")
    b.add(text, " end.")
    doc.RecordChanges = True
    cursor = text.createTextCursorByRange(text.getEnd())
    cursor.goLeft(5, False)
    cursor.goLeft(1, True)
    cursor.setString("")
    doc.RecordChanges = False
    b.para(text)
    b.add(text, "Read ")
    cursor = text.createTextCursorByRange(text.getEnd())
    text.insertString(cursor, "the first chapter", True)
    cursor.HyperLinkURL = url(os.path.join(out, "book", CHAPTERS[0]))
    cursor.collapseToEnd()
    cursor.HyperLinkURL = ""
    b.add(text, ".")
    section = doc.createInstance("com.sun.star.text.TextSection")
    section.Name = "Part"
    link = SectionFileLink()
    link.FileURL = url(os.path.join(out, PART))
    link.FilterName = WRITER
    section.FileLink = link
    text.insertTextContent(text.getEnd(), section, False)
    doc.refresh()
    save(doc, os.path.join(out, "marks.odt"), WRITER)
    save(doc, os.path.join(out, "marks.fodt"), FLAT)
    doc.close(True)


def doc_encrypted(office, out):
    doc = office.new()
    b = Builder(office, doc)
    b.add(doc.Text, "Secret: ")
    b.field(doc.Text, "Product")
    save(doc, os.path.join(out, "encrypted.odt"), WRITER, password="secret")
    doc.close(True)


def doc_list(office, out):
    """The variable list: a table Set / Variable name / English / Comment / German, a heading row."""
    doc = office.new()
    b, text = Builder(office, doc), doc.Text
    b.add(text, "Variables of the corpus.")
    b.para(text)
    # The table's title: a caption paragraph right before it.
    cursor = text.createTextCursorByRange(text.getEnd())
    cursor.ParaStyleName = "Table"
    b.add(text, "Variable list")
    table = doc.createInstance("com.sun.star.text.TextTable")
    table.initialize(len(VARIABLES) + 1, 5)
    text.insertTextContent(text.getEnd(), table, False)
    table.HeaderRowCount = 1
    for c, head in enumerate(["Set", "Variable name", "English", "Comment", "German"]):
        table.getCellByPosition(c, 0).setString(head)
    for r, (name, en, de) in enumerate(VARIABLES, 1):
        for c, v in enumerate(["Yes", name, en, "", de]):
            if v:
                table.getCellByPosition(c, r).setString(v)
    save(doc, os.path.join(out, "variable-list.odt"), WRITER)
    doc.close(True)


CHAPTERS = ["Kapitel 1 Einführung.odt", "Kapitel 2 Über Widget.odt"]


def doc_book(office, out):
    """A master document made by LibreOffice linking two chapters whose names hold blanks and
    umlauts; each chapter has user fields (and its own declarations), so has the master; the
    second chapter declares a field it does not show."""
    folder = os.path.join(out, "book")
    os.makedirs(folder, exist_ok=True)
    for i, name in enumerate(CHAPTERS):
        doc = office.new()
        b, text = Builder(office, doc), doc.Text
        b.add(text, "Chapter %d of " % (i + 1))
        b.field(text, "Product")
        b.add(text, " by ")
        b.field(text, "Company")
        b.add(text, ".")
        if i == 1:
            b.master("Series")  # declared, shown nowhere: for command 14 to delete
        save(doc, os.path.join(folder, name), WRITER)
        doc.close(True)
    doc = office.new("swriter/GlobalDocument")
    b, text = Builder(office, doc), doc.Text
    b.add(text, "The book of ")
    b.field(text, "Product")
    b.para(text)
    for name in CHAPTERS:
        section = doc.createInstance("com.sun.star.text.TextSection")
        link = SectionFileLink()
        link.FileURL = url(os.path.join(folder, name))
        link.FilterName = WRITER
        section.FileLink = link
        text.insertTextContent(text.getEnd(), section, False)
        b.para(text)
    save(doc, os.path.join(folder, "Handbuch.odm"), MASTER)
    doc.close(True)


def build(out):
    os.makedirs(out, exist_ok=True)
    png(os.path.join(out, "my logo.png"))
    with Office(os.path.join(out, ".office")) as office:
        doc_list(office, out)
        doc_places(office, out)
        doc_formatting(office, out)
        doc_colours(office, out)
        doc_part(office, out)
        doc_marks(office, out, out)
        doc_encrypted(office, out)
        doc_book(office, out)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build(sys.argv[1])
