"""Reads a Writer document through UNO into records, object by object, and compares two of them.

dump(doc) gives {kind: [record, ...]} in document order; each record a plain tuple or string, so
that two dumps compare with ==. Paragraphs are token lists: a character with its character
properties, or a text content (field, mark, note, frame) standing at its place among them.
compare(before, after) tells, per kind, whether it was kept or changed, and how.
"""
import difflib

# The character properties every text portion is read with.
CHAR_PROPS = ["CharStyleName", "CharColor", "CharWeight", "CharPosture", "CharHeight",
              "CharFontName", "CharUnderline", "CharStrikeout", "CharEscapement",
              "CharEscapementHeight", "CharBackColor", "CharHighlight", "CharCaseMap",
              "CharShadowed", "CharContoured", "CharLocale", "HyperLinkURL"]

# Kinds of object, in the order the report lists them.
KINDS = ["text", "character properties", "colours", "hyperlinks", "variables", "field values",
         "declarations", "bookmarks", "reference marks", "index marks", "comments",
         "tracked changes", "footnotes", "frames", "images", "tables", "sections",
         "headers and footers", "page styles", "metadata"]


def value(v):
    """A UNO value as something comparable and printable."""
    if hasattr(v, "Language") and hasattr(v, "Country"):
        return "%s-%s" % (v.Language, v.Country)
    if isinstance(v, float):
        return round(v, 3)
    if isinstance(v, (tuple, list)):
        return tuple(value(x) for x in v)
    if hasattr(v, "typeName"):  # an enum
        return str(v.value)
    return v


def has(obj, service):
    try:
        return obj.supportsService(service)
    except Exception:
        return False


def paragraphs(xtext):
    """How many paragraphs and tables a text holds (their contents are compared as text)."""
    e, n = xtext.createEnumeration(), 0
    while e.hasMoreElements():
        e.nextElement()
        n += 1
    return n


def field_kind(f):
    name = f.getImplementationName()
    if has(f, "com.sun.star.text.textfield.User"):
        return "User"
    if has(f, "com.sun.star.text.textfield.Annotation"):
        return "Annotation"
    if has(f, "com.sun.star.text.textfield.GetReference"):
        return "GetReference"
    return name.rsplit(".", 1)[-1]


class Dumper:
    def __init__(self, doc):
        self.doc = doc
        self.out = {k: [] for k in KINDS}
        self.out["paragraphs"] = []

    def props(self, portion):
        got = []
        for name in CHAR_PROPS:
            try:
                got.append(value(portion.getPropertyValue(name)))
            except Exception:
                got.append(None)
        return tuple(got)

    def text(self, xtext, where):
        e = xtext.createEnumeration()
        n = 0
        while e.hasMoreElements():
            block = e.nextElement()
            if has(block, "com.sun.star.text.TextTable"):
                self.table(block, where)
                continue
            self.paragraph(block, "%s/%d" % (where, n))
            n += 1

    def table(self, t, where):
        name = t.getName()
        cells = t.getCellNames()
        self.out["tables"].append((where, name, len(t.getRows()), len(t.getColumns()),
                                   t.RepeatHeadline, t.HeaderRowCount))
        for c in cells:
            self.text(t.getCellByName(c), "%s/%s.%s" % (where, name, c))

    def paragraph(self, p, where):
        tokens = []
        e = p.createEnumeration()
        while e.hasMoreElements():
            portion = e.nextElement()
            kind = portion.TextPortionType
            props = self.props(portion)
            if kind == "Text":
                for ch in portion.getString():
                    tokens.append((ch, props))
            elif kind == "TextField":
                f = portion.TextField
                fk = field_kind(f)
                if fk == "User":
                    key = "{User %s}" % f.TextFieldMaster.Name
                elif fk == "Annotation":
                    key = "{Annotation %s}" % f.Author
                    self.out["comments"].append((where, f.Author, f.Content, f.getAnchor().getString()))
                elif fk == "GetReference":
                    key = "{GetReference %s}" % f.SourceName
                    self.out["reference marks"].append((where, "shows", f.SourceName,
                                                        f.getPresentation(False)))
                else:
                    key = "{%s}" % fk
                tokens.append((key, props))
                if fk == "User":
                    self.out["variables"].append((where, f.TextFieldMaster.Name))
                    self.out["field values"].append((where, f.TextFieldMaster.Name,
                                                     f.getPresentation(False)))
            elif kind == "Annotation":
                # A comment, at its place: ranged, it ends at an AnnotationEnd.
                f = portion.TextField
                tokens.append(("{Annotation %s}" % f.Author, None))
                self.out["comments"].append((where, f.Author, f.Content, f.getAnchor().getString()))
            elif kind == "AnnotationEnd":
                tokens.append(("{Annotation end}", None))
            elif kind == "Bookmark":
                tokens.append(("{Bookmark %s %s}" % (portion.Bookmark.getName(),
                                                      "start" if portion.IsStart else "end"), None))
            elif kind == "ReferenceMark":
                tokens.append(("{ReferenceMark %s %s}" % (portion.ReferenceMark.getName(),
                                                           "start" if portion.IsStart else "end"), None))
            elif kind == "DocumentIndexMark":
                m = portion.DocumentIndexMark
                tokens.append(("{IndexMark %s %s}" % (m.getAnchor().getString(),
                                                       "start" if portion.IsStart else "end"), None))
            elif kind == "Redline":
                tokens.append(("{Redline %s %s}" % (portion.RedlineType,
                                                     "start" if portion.IsStart else "end"), None))
            elif kind in ("Footnote",):

                tokens.append(("{Note}", props))
            elif kind == "Frame":
                ce = portion.createContentEnumeration("com.sun.star.text.TextContent")
                while ce.hasMoreElements():
                    tokens.append(("{Frame %s}" % ce.nextElement().getName(), None))
            elif kind == "SoftPageBreak":
                continue
            else:
                tokens.append(("{%s}" % kind, None))
        ce = p.createContentEnumeration("com.sun.star.text.TextContent")
        while ce.hasMoreElements():
            c = ce.nextElement()
            if has(c, "com.sun.star.text.TextFrame") or has(c, "com.sun.star.text.TextGraphicObject"):
                tokens.append(("{Anchored %s}" % c.getName(), None))
        self.out["paragraphs"].append((where, (p.ParaStyleName, p.NumberingStyleName),
                                       tuple(tokens)))


    def run(self):
        doc = self.doc
        self.text(doc.Text, "body")
        for i in range(doc.Footnotes.getCount()):
            n = doc.Footnotes.getByIndex(i)
            self.out["footnotes"].append(("footnote", i, n.getLabel(), paragraphs(n)))
            self.text(n, "footnote %d" % i)
        for i in range(doc.Endnotes.getCount()):
            n = doc.Endnotes.getByIndex(i)
            self.out["footnotes"].append(("endnote", i, n.getLabel(), paragraphs(n)))
            self.text(n, "endnote %d" % i)
        frames = doc.TextFrames
        for name in frames.getElementNames():
            f = frames.getByName(name)
            self.out["frames"].append((name, value(f.AnchorType), f.Size.Width, f.Size.Height))
            self.text(f.getText(), "frame " + name)
        images = doc.GraphicObjects
        for name in images.getElementNames():
            g = images.getByName(name)
            gr = g.Graphic
            # A linked image's file: where LibreOffice finds it ("" for one the file holds).
            self.out["images"].append((name, value(g.AnchorType), g.Size.Width, g.Size.Height,
                                       gr.MimeType if gr else None, gr.OriginURL if gr else None))
        sections = doc.TextSections
        for name in sections.getElementNames():
            s = sections.getByName(name)
            self.out["sections"].append((name, s.FileLink.FileURL, s.IsVisible, s.IsProtected))
        styles = doc.StyleFamilies.getByName("PageStyles")
        for name in sorted(styles.getElementNames()):
            st = styles.getByName(name)
            if not st.isInUse():
                continue
            self.out["page styles"].append((name, st.Width, st.Height, st.LeftMargin, st.RightMargin,
                                            st.TopMargin, st.BottomMargin, st.HeaderIsOn,
                                            st.FooterIsOn))
            for part in ("Header", "Footer"):
                if getattr(st, part + "IsOn"):
                    t = getattr(st, part + "Text")
                    self.out["headers and footers"].append((name, part, paragraphs(t)))
                    self.text(t, "%s %s" % (part.lower(), name))
        masters = doc.TextFieldMasters
        for name in masters.getElementNames():
            if not name.startswith("com.sun.star.text.fieldmaster.User."):
                continue
            m = masters.getByName(name)
            self.out["declarations"].append((m.Name, m.IsExpression,
                                             value(m.Value) if m.IsExpression else None, m.Content))
        self.out["declarations"].sort()
        marks = doc.Bookmarks
        for name in marks.getElementNames():
            self.out["bookmarks"].append((name, marks.getByName(name).getAnchor().getString()))
        refs = doc.ReferenceMarks
        for name in refs.getElementNames():
            self.out["reference marks"].append(("mark", name, refs.getByName(name).getAnchor().getString()))
        e = doc.Redlines.createEnumeration()
        while e.hasMoreElements():
            r = e.nextElement()
            self.out["tracked changes"].append((r.RedlineType, r.RedlineAuthor))
        props = doc.DocumentProperties
        self.out["metadata"].append(("title", props.Title, "subject", props.Subject, "author",
                                     props.Author, "keywords", tuple(props.Keywords)))
        user = props.UserDefinedProperties
        for p in user.PropertySetInfo.Properties:
            v = user.getPropertyValue(p.Name)
            if p.Name == "Colors":
                self.out["colours"].append(("Colors", str(v)))
            else:
                self.out["metadata"].append((p.Name, str(v)))
        return self.out


def dump(doc):
    return Dumper(doc).run()


def token_kind(key):
    if len(key) == 1:
        return "char"
    word = key[1:].split(" ", 1)[0].rstrip("}")
    return {"User": "variable", "Bookmark": "bookmarks", "ReferenceMark": "reference marks",
            "GetReference": "reference marks", "IndexMark": "index marks",
            "Redline": "tracked changes", "Annotation": "comments", "Note": "footnotes",
            "Frame": "frames", "Anchored": "frames"}.get(word, "text")


def paragraph_changes(a, b, changes, where):
    """What differs between two token lists of one paragraph, into changes[kind]."""
    ka, kb = [t[0] for t in a], [t[0] for t in b]
    text = lambda ts: "".join(t[0] for t in ts)
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, ka, kb, autojunk=False).get_opcodes():
        if op == "equal":
            told = set()  # a property's change told once per run of characters and values
            for (key, pa), (_, pb) in zip(a[i1:i2], b[j1:j2]):
                if pa == pb or pa is None or pb is None:
                    continue
                for name, x, y in zip(CHAR_PROPS, pa, pb):
                    if x == y or (name, x, y) in told:
                        continue
                    told.add((name, x, y))
                    kind = {"CharColor": "colours", "HyperLinkURL": "hyperlinks"}.get(
                        name, "character properties")
                    changes[kind].append("%s: %s of %r...: %s -> %s" % (where, name, key, x, y))
            continue
        old, new = a[i1:i2], b[j1:j2]
        kinds = {token_kind(t[0]) for t in old + new}
        detail = "%s: %r -> %r" % (where, text(old), text(new))
        if kinds <= {"char", "variable"} and "variable" in kinds:
            changes["variables"].append(detail)
        elif kinds == {"char"}:
            changes["text"].append(detail)
        for k in kinds - {"char", "variable"}:
            changes[k].append(detail)


def compare(before, after):
    """{kind: [what changed, ...]} for every kind of KINDS; an empty list: kept."""
    changes = {k: [] for k in KINDS}
    pa, pb = before["paragraphs"], after["paragraphs"]
    if [p[0] for p in pa] != [p[0] for p in pb]:
        changes["text"].append("paragraphs %s -> %s" % ([p[0] for p in pa], [p[0] for p in pb]))
    for (wa, sa, ta), (wb, sb, tb) in zip(pa, pb):
        if sa != sb:
            changes["text"].append("%s: paragraph style %s -> %s" % (wa, sa, sb))
        paragraph_changes(ta, tb, changes, wa)
    for kind in KINDS:
        if kind in before and before[kind] != after[kind]:
            gone = [r for r in before[kind] if r not in after[kind]]
            new = [r for r in after[kind] if r not in before[kind]]
            changes[kind].append("%s: %s -> %s" % (kind, gone[:6], new[:6]) if gone or new
                                 else "%s: in another order" % kind)
    return changes
