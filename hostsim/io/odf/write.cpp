// Writing documents back to OpenDocument. The XML trees the file came with are brought in line
// with the model: an element whose object did not change is left as it is, a changed paragraph
// is written again around the elements the model does not hold, new objects get new elements and
// the elements of deleted ones go. A document that came from no OpenDocument file starts from an
// empty one.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "hostsim/colour.h"
#include "hostsim/io/odf/limits.h"
#include "hostsim/io/odf/source.h"
#include "hostsim/io/system_path.h"

namespace hostsim::odf {
namespace {

// One string for the three places that name the document's type: the root attribute of a flat
// file, the manifest's entry for "/" and the package's mimetype entry.
constexpr const char* kTextMime = "application/vnd.oasis.opendocument.text";

// Each declaration starts with a space, so the result can follow an element's name directly.
std::string namespaces() {
    std::string out;
    for (auto& ns : kNamespaces) out += std::string(" ") + ns[0] + "=\"" + ns[1] + "\"";
    return out;
}

const char* kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The elements are empty, but they have to be there: startEmpty looks them up by name and keeps
// them as the places the writer fills.
std::string flatTemplate() {
    return std::string(kXmlDecl) + "<office:document" + namespaces() +
           " office:version=\"1.3\" office:mimetype=\"" + kTextMime +
           "\"><office:meta/><office:styles/><office:automatic-styles/>"
           "<office:body><office:text/></office:body></office:document>";
}

std::string contentTemplate() {
    return std::string(kXmlDecl) + "<office:document-content" + namespaces() +
           " office:version=\"1.3\"><office:automatic-styles/>"
           "<office:body><office:text/></office:body></office:document-content>";
}

std::string stylesTemplate() {
    return std::string(kXmlDecl) + "<office:document-styles" + namespaces() +
           " office:version=\"1.3\"><office:styles/></office:document-styles>";
}

std::string metaTemplate() {
    return std::string(kXmlDecl) + "<office:document-meta" + namespaces() +
           " office:version=\"1.3\"><office:meta/></office:document-meta>";
}

// Lists the three parts startEmpty makes. It is used for a package written without a base; one
// written over its own package gets no new manifest from here.
std::string manifestText() {
    return std::string(kXmlDecl) +
           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
           " manifest:version=\"1.3\">\n"
           " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\""
           " manifest:media-type=\"" +
           kTextMime +
           "\"/>\n"
           " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
           " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
           " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n"
           "</manifest:manifest>\n";
}

// The text is kept as the original too, since text() sizes its buffer by it. The part starts out
// dirty, so a save writes it out even when nothing is added to it.
void parseTemplate(Part& part, const std::string& entry, const std::string& text) {
    part.entry = entry;
    part.original = text;
    // Parsed in full, with the XML declaration as a node of the tree: text() asks pugixml to add
    // no declaration of its own, so the one written is this node.
    part.xml.load_string(text.c_str(), pugi::parse_full | pugi::parse_ws_pcdata);
    part.present = true;
    part.dirty = true;
}

// An empty document of the kind the target names, as if it had been read.
void startEmpty(Source& s, bool flat) {
    // The tables of the source (nodes, formats, style names, character properties) are left empty,
    // so the writer finds no element for any object and makes them all.
    s.flat = flat;
    if (flat) {
        parseTemplate(s.content, "", flatTemplate());
        pugi::xml_node root = s.content.xml.document_element();
        s.officeStyles = root.child("office:styles");
        s.metaRoot = root.child("office:meta");
    } else {
        parseTemplate(s.content, "content.xml", contentTemplate());
        parseTemplate(s.styles, "styles.xml", stylesTemplate());
        parseTemplate(s.meta, "meta.xml", metaTemplate());
        s.officeStyles = s.styles.xml.document_element().child("office:styles");
        s.metaRoot = s.meta.xml.document_element().child("office:meta");
    }
    // The text and the automatic styles are in content for both forms; what differs above is where
    // the named styles and the meta element live.
    pugi::xml_node root = s.content.xml.document_element();
    s.contentAutoStyles = root.child("office:automatic-styles");
    s.officeText = root.child("office:body").child("office:text");
}

std::string text(const Part& part) {
    // Straight into the string, without a stream between, in room for about what was read.
    struct Into : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override {
            out.append(static_cast<const char*>(data), size);
        }
    } into;
    size_t size = std::max(part.original.size(), part.originalSize);
    into.out.reserve(size + size / 8);
    part.xml.save(into, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(into.out);
}

class Writer {
  public:
    Writer(const Model& m, const Document& d, Source& s) : m_(m), d_(d), s_(s) {}

    void write() {
        changes_.styles.assign(s_.charProps.size(), false);
        for (size_t i = 0; i < s_.charProps.size() && i < d_.styles.size(); ++i)
            if (!(s_.charProps[i] == d_.styles[i])) changes_.styles[i] = changes_.anyStyle = true;
        changes_.anyVarFmt = changedVarFmts(m_, s_.varFmts, &changes_.varFmts);
        reached_.assign(m_.peekNextId(), false);
        made_.assign(m_.peekNextId(), false);
        tables_.assign(m_.peekNextId(), false);
        for (VsObjectId t : d_.tables)
            if (t < tables_.size()) tables_[t] = true;
        park_ = s_.content.xml.document_element().append_child("hostsim-park");
        writeColors();
        writeFormats();
        writeVarFmts();
        paragraphs(s_.officeText, d_.body, true);
        outsideTexts();
        removeUnreached();
        s_.content.xml.document_element().remove_child(park_);
        s_.charProps = d_.styles;
    }

  private:
    // The texts outside the main text, each in its element: their paragraphs stay where they
    // are, and a changed one is written again like one of the main text, with the automatic
    // styles of its part (a header's are those of styles.xml).
    void outsideTexts() {
        std::vector<VsObjectId> run;
        pugi::xml_node text;
        auto flushRun = [&] {
            if (run.empty()) return;
            inStyles_ = !s_.flat && s_.styles.present && text.root() == s_.styles.xml;
            paragraphs(text, IdList(run), true);
            inStyles_ = false;
            run.clear();
        };
        for (VsObjectId pid : d_.outside) {
            auto it = s_.texts.find(pid);
            if (it == s_.texts.end()) continue;
            if (it->second != text) flushRun();
            text = it->second;
            run.push_back(pid);
        }
        flushRun();
    }

    // ---- changing the trees ----
    Part& partOf(pugi::xml_node n) {
        // A node's root is the document it belongs to, which tells the part. Content is the answer
        // for all the rest, and so for every node of a flat file.
        pugi::xml_node root = n.root();
        if (s_.styles.present && root == s_.styles.xml) return s_.styles;
        if (s_.meta.present && root == s_.meta.xml) return s_.meta;
        return s_.content;
    }
    // Serializing looks at this flag alone to choose between the tree and the bytes that were
    // read, so a change of a tree that is not followed by a touch would not reach the file.
    void touch(pugi::xml_node n) { partOf(n).dirty = true; }
    // An attribute that already has the value leaves the part untouched. This is what lets a save
    // without changes give back the bytes that came in.
    void setAttr(pugi::xml_node n, const char* name, const std::string& value) {
        pugi::xml_attribute a = n.attribute(name);
        if (a && value == a.value()) return;
        if (!a) a = n.append_attribute(name);
        a.set_value(value.c_str());
        touch(n);
    }
    void removeAttr(pugi::xml_node n, const char* name) {
        if (n.remove_attribute(name)) touch(n);
    }
    // New elements wait in the park until they are placed; nothing inside them is placed.
    bool parked(pugi::xml_node n) const { return n.parent() == park_; }
    double orderOf(pugi::xml_node n) const { return s_.orderOf(n); }

    // A block's element and the object it stands for (0: none known). An element this save
    // did not make for its object is in no park: that is known without going to the element.
    struct Block {
        pugi::xml_node node;
        VsObjectId id = 0;
        explicit operator bool() const { return bool(node); }
    };
    // An id this save made no element for answers no at once. With id 0, or an id the table does
    // not cover, the element's parent has to be read.
    bool parked(const Block& b) const { return (!b.id || made(b.id)) && parked(b.node); }
    double orderOf(const Block& b) const { return s_.orderOf(b.node, b.id); }

    // Puts node right after cursor (or first in container) unless it already stands in order.
    void place(pugi::xml_node container, const Block& cursor, const Block& block, bool nested) {
        // In order means after the cursor. With the cursor at 100, a block at 250 stays; one at 80
        // is moved behind the cursor and takes 100 as its place, and a following block at 250 is
        // still in order. Equal places count as out of order, since two elements put behind the
        // same one share its number and nothing tells which comes first.
        pugi::xml_node node = block.node;
        // In the main text (nested) a block may stand deeper than the container, in a section for
        // example, and is left there. In a table, row or cell it has to be a direct child.
        bool inPlace = !parked(block) && (nested || node.parent() == container) &&
                       (!cursor || orderOf(block) > orderOf(cursor));
        if (inPlace) return;
        if (cursor) {
            // Inserted into the cursor's own parent, not the container: when the cursor stands in
            // a section, its successor joins it there, and insert_move_after needs a sibling.
            cursor.node.parent().insert_move_after(node, cursor.node);
            s_.placed[node.internal_object()] = orderOf(cursor);
        } else if (pugi::xml_node start = startOf(container)) {
            // Without a cursor the block goes first, but still behind the declarations, columns or
            // heading rows that lead the container.
            container.insert_move_after(node, start);
            s_.placed[node.internal_object()] = orderOf(start);
        } else {
            container.prepend_move(node);
            // A container begins before its children in the file, so its own place sorts ahead of
            // theirs and later blocks that did not move remain in order.
            s_.placed[node.internal_object()] = orderOf(container);
        }
        touch(container);
    }

    // ---- colours and formats ----
    void writeColors() {
        std::string now = colorsSignature(m_, d_);
        if (now == s_.colorsSignature || !s_.metaRoot) return;
        std::string list;
        for (VsObjectId id : d_.colors) {
            const Color* c = m_.get<Color>(id, Kind::Color);
            char buf[96];
            std::snprintf(buf, sizeof buf, "=%g,%g,%g,%g", c->cmyk[0] / 65536.0, c->cmyk[1] / 65536.0,
                          c->cmyk[2] / 65536.0, c->cmyk[3] / 65536.0);
            list += (list.empty() ? "" : ";") + c->name + buf;
            // The exact value too, where it is one whole percentages do not give back.
            std::string rgb = rgbOf(*c);
            if (rgb != rgbOfCmyk(c->cmyk)) list += "," + rgb;
        }
        pugi::xml_node prop;
        for (pugi::xml_node u : s_.metaRoot.children("meta:user-defined"))
            if (std::string(u.attribute("meta:name").value()) == "Colors") prop = u;
        if (!prop) {
            prop = s_.metaRoot.append_child("meta:user-defined");
            prop.append_attribute("meta:name") = "Colors";
        }
        prop.text().set(list.c_str());
        touch(prop);
        s_.colorsSignature = now;
    }

    pugi::xml_node stylesHolder() {
        if (!s_.officeStyles) {
            pugi::xml_node root = (s_.flat ? s_.content : s_.styles).xml.document_element();
            // Named styles go before the automatic ones where the root has such an element, and at
            // the end otherwise. The handle is kept in the source, so this happens once. The part
            // is marked dirty by the caller that adds a style.
            s_.officeStyles = root.child("office:automatic-styles")
                                  ? root.insert_child_before("office:styles", root.child("office:automatic-styles"))
                                  : root.append_child("office:styles");
        }
        return s_.officeStyles;
    }

    pugi::xml_node autoStylesHolder() {
        if (inStyles_) {
            if (!s_.stylesAutoStyles) {
                pugi::xml_node root = s_.styles.xml.document_element();
                pugi::xml_node before = root.child("office:master-styles");
                s_.stylesAutoStyles = before ? root.insert_child_before("office:automatic-styles", before)
                                             : root.append_child("office:automatic-styles");
            }
            return s_.stylesAutoStyles;
        }
        if (!s_.contentAutoStyles) {
            pugi::xml_node root = s_.content.xml.document_element();
            s_.contentAutoStyles = root.insert_child_before("office:automatic-styles", root.child("office:body"));
        }
        return s_.contentAutoStyles;
    }

    // Used for named and automatic styles alike, and for an element that already has properties:
    // what the model has no field for stays on it.
    void textProperties(pugi::xml_node style, VsObjectId color, const std::string& font, int32_t size,
                        int32_t weight, int32_t italic) {
        pugi::xml_node tp = style.child("style:text-properties");
        if (!tp) tp = style.append_child("style:text-properties");
        // A colour that is not in the model takes the attribute away, so a style whose colour was
        // deleted falls back to what it inherits.
        if (const Color* c = m_.get<Color>(color, Kind::Color))
            setAttr(tp, "fo:color", rgbOf(*c));
        else
            removeAttr(tp, "fo:color");
        // A file may name its font through a font declaration. When that name already is the
        // wanted font, it is left to do its work and no family is added beside it.
        if (!font.empty() && font != tp.attribute("style:font-name").value())
            setAttr(tp, "fo:font-family", font);
        if (size) setAttr(tp, "fo:font-size", metricLength(size));
        // 700 and 400 have names, "bold" and "normal"; another weight such as 600 is written as
        // its number.
        if (weight)
            setAttr(tp, "fo:font-weight", weight == 700 ? "bold" : weight == 400 ? "normal" : std::to_string(weight));
        if (italic) setAttr(tp, "fo:font-style", "italic");
    }

    void writeFormats() {
        for (const auto* list : {&d_.pgfFmts, &d_.charFmts}) {
            for (VsObjectId id : *list) {
                const Format* f = dynamic_cast<const Format*>(m_.find(id));
                if (!f) continue;
                FormatState now = formatState(m_, *f);
                auto known = s_.formats.find(id);
                pugi::xml_node node = s_.nodes.get(id);
                // A format is skipped when it was remembered, has an element and is as it was. One
                // that changed is set again on its own element; one without an element gets a new
                // style.
                if (known != s_.formats.end() && node && sameFormat(known->second, now)) continue;
                const char* family = f->kind == Kind::PgfFmt ? "paragraph" : "text";
                pugi::xml_node st = node ? node : newStyle(family, f->name);
                // Recorded without the block flag: removeUnreached judges such an entry by whether
                // the model still holds the object, not by whether the walk over the text reached
                // it.
                s_.nodes.set(id, st);
                textProperties(st, f->color, f->font, f->size, f->weight, f->italic);
                s_.formats[id] = now;
            }
        }
    }

    static bool sameFormat(const FormatState& a, const FormatState& b) {
        return a.name == b.name && a.color == b.color && a.font == b.font && a.size == b.size &&
               a.weight == b.weight && a.italic == b.italic;
    }

    // "Heading 1" becomes the style:name "Heading_20_1" with its display name beside it; a name
    // that encoding leaves alone gets no display name.
    pugi::xml_node newStyle(const char* family, const std::string& display) {
        pugi::xml_node st = stylesHolder().append_child("style:style");
        std::string name = encodeStyleName(display);
        st.append_attribute("style:name") = name.c_str();
        if (name != display) st.append_attribute("style:display-name") = display.c_str();
        st.append_attribute("style:family") = family;
        touch(st);
        // The family is part of the key ("paragraph:Body"), since a paragraph style and a text
        // style may have the same name.
        s_.styleNames[std::string(family) + ":" + display] = name;
        return st;
    }

    // The style:name of a named style, made when the document has none of that name.
    std::string styleName(const char* family, const std::string& display) {
        auto it = s_.styleNames.find(std::string(family) + ":" + display);
        if (it != s_.styleNames.end()) return it->second;
        // A name used in the text without a format of that name still gets a style, with no
        // properties, so that the reference to it does not dangle. It is found in the map the next
        // time.
        return newStyle(family, display).attribute("style:name").value();
    }

    std::string spanStyle(const CharProps& cp) {
        if (cp == CharProps{}) return "";
        CharProps tagOnly;
        tagOnly.tag = cp.tag;
        if (cp == tagOnly) return styleName("text", cp.tag);
        std::map<CharProps, std::string>& known = inStyles_ ? s_.stylesTextStyles : s_.textStyles;
        auto it = known.find(cp);
        if (it != known.end()) return it->second;
        std::set<std::string> used;
        for (pugi::xml_node st : autoStylesHolder().children("style:style"))
            used.insert(st.attribute("style:name").value());
        std::string name;
        for (int n = 1; used.count(name = (inStyles_ ? "MT" : "T") + std::to_string(n)); ++n) {
        }
        pugi::xml_node st;
        if (pugi::xml_node from = autoStyle(cp.extra)) {
            // The file's own style with all it holds, the model's properties as they are now.
            st = autoStylesHolder().append_copy(from);
            st.attribute("style:name") = name.c_str();
            st.remove_attribute("style:parent-style-name");
            if (pugi::xml_node tp = st.child("style:text-properties"))
                for (pugi::xml_attribute a = tp.first_attribute(); a;) {
                    pugi::xml_attribute next = a.next_attribute();
                    if (isModelledTextProperty(a.name())) tp.remove_attribute(a);
                    a = next;
                }
        } else {
            st = autoStylesHolder().append_child("style:style");
            st.append_attribute("style:name") = name.c_str();
            st.append_attribute("style:family") = "text";
        }
        if (!cp.tag.empty()) st.append_attribute("style:parent-style-name") = styleName("text", cp.tag).c_str();
        textProperties(st, cp.color, cp.font, cp.size, cp.weight, cp.italic);
        touch(st);
        known[cp] = name;
        return name;
    }

    // The automatic text style of that name, if the file has it.
    pugi::xml_node autoStyle(const std::string& name) {
        if (name.empty()) return {};
        for (pugi::xml_node st : autoStylesHolder().children("style:style"))
            if (name == st.attribute("style:name").value() &&
                std::strcmp(st.attribute("style:family").value(), "text") == 0)
                return st;
        return {};
    }

    // ---- variable formats ----
    void writeVarFmts() {
        std::vector<VarFmtState> now = varFmtStates(m_, d_);
        if (now == s_.varFmts) return;
        // A declaration whose format is as it was stays as it was (a number field's type and
        // value, attributes of any kind).
        std::vector<VarFmtState> before = std::move(s_.varFmts);
        const std::vector<VarFmtState>* then = &before;
        if (!s_.varFmtsSaved) {
            // The first change keeps them as they were read.
            s_.readVarFmts = std::move(before);
            s_.varFmtsSaved = true;
            then = &s_.readVarFmts;
        }
        s_.varFmts = std::move(now);
        std::unordered_map<VsObjectId, const VarFmtState*> was;
        was.reserve(then->size());
        for (const VarFmtState& st : *then) was.emplace(st.id, &st);
        pugi::xml_node decls = s_.officeText.child("text:user-field-decls");
        std::unordered_set<pugi::xml_node_struct*> keep;
        keep.reserve(d_.varFmts.size());
        for (VsObjectId id : d_.varFmts) {
            const VarFmt* f = m_.get<VarFmt>(id, Kind::VarFmt);
            if (!f || f->system) continue;
            pugi::xml_node decl = s_.nodes.get(id);
            if (!decl) {
                if (!decls) {
                    pugi::xml_node start = startOf(s_.officeText);
                    decls = start ? s_.officeText.insert_child_after("text:user-field-decls", start)
                                  : s_.officeText.prepend_child("text:user-field-decls");
                }
                decl = decls.append_child("text:user-field-decl");
                touch(decls);
                s_.nodes.set(id, decl);
            }
            keep.insert(decl.internal_object());
            auto same = was.find(id);
            if (same != was.end() && same->second->name == f->name &&
                same->second->definition == f->definition)
                continue;
            setAttr(decl, "office:value-type", "string");
            setAttr(decl, "office:string-value", f->definition);
            setAttr(decl, "text:name", f->name);
            removeAttr(decl, "office:value");
        }
        for (pugi::xml_node ds : childElements(s_.officeText, "text:user-field-decls")) {
            for (pugi::xml_node decl = ds.first_child(); decl;) {
                pugi::xml_node next = decl.next_sibling();
                if (is(decl, "text:user-field-decl") && !keep.count(decl.internal_object())) {
                    ds.remove_child(decl);
                    touch(ds);
                }
                decl = next;
            }
        }
    }

    // ---- text ----
    void paragraphs(pugi::xml_node container, const IdList& list, bool body) {
        // The last element put down; the next one has to follow it. It starts out empty, which
        // means first in the container.
        Block cursor;
        // The list is read a few ids ahead of the walk: each paragraph is asked for as its id
        // comes in, the objects anchored in it half-way, so that they are at hand when the walk
        // gets there (in a long text they lie all over memory, and each is read once here).
        constexpr size_t kAhead = 8;
        // A ring: first is the oldest id, count how many there are. With first 6 and count 3 the
        // next id goes to slot (6 + 3) % 8 = 1.
        VsObjectId ahead[kAhead];
        size_t first = 0, count = 0;
        auto next = list.begin();
        auto readAhead = [&] {
            for (; count < kAhead && next != list.end(); ++next) {
                ahead[(first + count++) % kAhead] = *next;
                prefetchObject(m_.find(*next));
            }
        };
        readAhead();
        while (count > 0) {
            VsObjectId pid = ahead[first];
            first = (first + 1) % kAhead;
            --count;
            readAhead();
            // The fourth id ahead was asked for four rounds ago, so its paragraph can be read
            // without a wait to get at its anchors. Near the end of the list, with fewer than four
            // left, there is nothing to look at.
            if (count >= kAhead / 2)
                if (const Paragraph* soon = m_.pgf(ahead[(first + kAhead / 2 - 1) % kAhead]))
                    for (const Positions::Anchor& a : soon->pos.anchors()) prefetchObject(m_.find(a.id));
            const Paragraph* p = m_.pgf(pid);
            if (!p) continue;
            // Marked even when the paragraph turns out to need no element below. It is marked
            // after the look-up, so a block marked as reached is one the model holds.
            reach(pid);
            // Every position a table: as many anchors as positions, each a table.
            const auto& anchors = p->pos.anchors();
            // This holds for a paragraph with no positions too, so a synthetic one that is empty
            // stays unwritten as well.
            bool onlyTables = anchors.size() == p->pos.size() &&
                              std::all_of(anchors.begin(), anchors.end(), [&](const auto& a) {
                                  return isTable(a.id);
                              });
            if (!(onlyTables && s_.synthetic.count(pid) && !s_.nodes.get(pid))) {
                // From here on the paragraph is an ordinary one: it has an element, or gets one
                // now. The test for an empty set spares a hash look-up for each paragraph of a
                // long text.
                if (!s_.synthetic.empty()) s_.synthetic.erase(pid);
                // The reference stays good while the table grows, because states are kept in
                // blocks that do not move.
                ParagraphState& st = s_.paragraphs[pid];
                Block node{paragraphNode(*p, st, false), pid};
                place(container, cursor, node, body);
                cursor = node;
                // Its state is as the paragraph is now.
                if (!st.othersAnchored) continue;
            }
            // A table is not written inside the paragraph it is anchored in but after it, as a
            // sibling. Several tables in one paragraph follow in the order of their anchors.
            for (const Positions::Anchor& a : p->pos.anchors()) {
                const Table* t = isTable(a.id) ? m_.get<Table>(a.id, Kind::Table) : nullptr;
                if (!t) continue;
                reach(t->id);
                if (const Paragraph* title = m_.pgf(t->title)) {
                    reach(title->id);
                    // The title is a paragraph outside the document's own list, so it has to be
                    // reached and written here, before its table.
                    Block caption{paragraphNode(*title, s_.paragraphs[title->id], true), title->id};
                    // Kept so that the caption can be found and removed when the table is gone and
                    // can no longer be asked for its title.
                    s_.captions[t->id] = caption.node;
                    place(container, cursor, caption, body);
                    cursor = caption;
                }
                Block tn{tableNode(*t), t->id};
                place(container, cursor, tn, body);
                cursor = tn;
            }
        }
    }

    pugi::xml_node tableNode(const Table& t) {
        pugi::xml_node node = s_.nodes.get(t.id);
        if (!node) {
            node = newBlock(t.id, "table:table");
            std::string name = "Table" + std::to_string(t.id);
            node.append_attribute("table:name") = name.c_str();
            node.append_attribute("table:style-name") = tableStyles(t, name).c_str();
            for (int c = 0; c < t.columns; ++c)
                node.append_child("table:table-column").append_attribute("table:style-name") =
                    (name + "." + std::to_string(c + 1)).c_str();
        }
        TableChildren children = childrenOf(node);
        addColumns(node, t, children);
        pugi::xml_node header = children.headerRows;
        if (t.headingRows > 0 && !header) {
            pugi::xml_node start = startOf(node);
            header = start ? node.insert_child_after("table:table-header-rows", start)
                           : node.prepend_child("table:table-header-rows");
            touch(node);
        }
        pugi::xml_node bodyRows = children.rows ? children.rows : node;
        Block cursor;
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const Row* row = m_.get<Row>(t.rows[r], Kind::Row);
            if (!row) continue;
            reach(row->id);
            Block rowBlock{rowNode(*row), row->id};
            pugi::xml_node rn = rowBlock.node;
            bool heading = static_cast<int>(r) < t.headingRows;
            if (!heading && static_cast<int>(r) == t.headingRows) cursor = {};
            if (heading) {
                place(header, cursor, rowBlock, false);
            } else if (!cursor && header && bodyRows == node) {
                if (rn.parent() != node || orderOf(rn) <= orderOf(header)) {
                    node.insert_move_after(rn, header);
                    s_.placed[rn.internal_object()] = orderOf(header);
                    touch(node);
                }
            } else {
                place(bodyRows, cursor, rowBlock, false);
            }
            cursor = rowBlock;
        }
        if (header && !header.child("table:table-row")) {
            node.remove_child(header);
            touch(node);
        }
        return node;
    }

    // The children of a table element that the writer looks for, found in one pass over them
    // (a long table holds an element for every row beside them): its own column elements, and
    // the first of each group.
    struct TableChildren {
        std::vector<pugi::xml_node> columns;
        pugi::xml_node headerColumns, columnGroup, headerRows, rows;
    };
    static TableChildren childrenOf(pugi::xml_node table) {
        TableChildren found;
        auto first = [](pugi::xml_node& kept, pugi::xml_node n) {
            if (!kept) kept = n;
        };
        for (pugi::xml_node n = table.first_child(); n; n = n.next_sibling()) {
            std::string_view name = n.name();
            if (name == "table:table-column")
                found.columns.push_back(n);
            else if (name == "table:table-header-columns")
                first(found.headerColumns, n);
            else if (name == "table:table-columns")
                first(found.columnGroup, n);
            else if (name == "table:table-header-rows")
                first(found.headerRows, n);
            else if (name == "table:table-rows")
                first(found.rows, n);
        }
        return found;
    }

    // A table that has more columns than its element declares (a column added at its end) gets
    // a column element for each, in the style of the last one (the model gave them its width).
    void addColumns(pugi::xml_node node, const Table& t, const TableChildren& children) {
        long declared = 0;
        pugi::xml_node last;
        auto add = [&](pugi::xml_node c) {
            declared += std::max(1LL, c.attribute("table:number-columns-repeated").as_llong(1));
            last = c;
        };
        for (pugi::xml_node c : children.columns) add(c);
        for (pugi::xml_node c : children.headerColumns.children("table:table-column")) add(c);
        for (pugi::xml_node c : children.columnGroup.children("table:table-column")) add(c);
        if (!last || declared >= t.columns) return;
        pugi::xml_node parent = last.parent();
        for (; declared < t.columns; ++declared) {
            pugi::xml_node c = parent.insert_child_after("table:table-column", last);
            if (pugi::xml_attribute style = last.attribute("table:style-name"))
                c.append_attribute("table:style-name") = style.value();
            last = c;
        }
        touch(node);
    }

    // The automatic styles of a new table: its width, the sum of its columns', and each
    // column's width ("Table7", "Table7.1", ...).
    std::string tableStyles(const Table& t, const std::string& name) {
        // Summed in 64 bits and cut to the largest 32-bit value, so that many wide columns cannot
        // overflow into a negative width.
        int64_t total = 0;
        for (int32_t w : t.widths) total += w;
        pugi::xml_node holder = autoStylesHolder();
        pugi::xml_node st = holder.append_child("style:style");
        st.append_attribute("style:name") = name.c_str();
        st.append_attribute("style:family") = "table";
        pugi::xml_node tp = st.append_child("style:table-properties");
        tp.append_attribute("style:width") =
            metricLength(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX))).c_str();
        tp.append_attribute("table:align") = "left";
        for (int c = 0; c < t.columns; ++c) {
            pugi::xml_node cs = holder.append_child("style:style");
            cs.append_attribute("style:name") = (name + "." + std::to_string(c + 1)).c_str();
            cs.append_attribute("style:family") = "table-column";
            // A column the model gives no width gets 72 points, one inch.
            int32_t w = c < static_cast<int>(t.widths.size()) ? t.widths[c] : 72 * 65536;
            cs.append_child("style:table-column-properties").append_attribute("style:column-width") =
                metricLength(w).c_str();
        }
        touch(holder);
        return name;
    }

    pugi::xml_node rowNode(const Row& row) {
        pugi::xml_node node = s_.nodes.get(row.id);
        if (!node) {
            node = newBlock(row.id, "table:table-row");
        }
        Block cursor;
        for (VsObjectId cid : row.cells) {
            const Cell* cell = m_.get<Cell>(cid, Kind::Cell);
            if (!cell) continue;
            reach(cid);
            pugi::xml_node cn = s_.nodes.get(cid);
            if (!cn) {
                cn = newBlock(cid, "table:table-cell");
                // A cell added to a row of cells takes the style (the borders) of the one before.
                if (pugi::xml_attribute style = cursor.node.attribute("table:style-name"))
                    cn.append_attribute("table:style-name") = style.value();
                cn.append_attribute("office:value-type") = "string";
            }
            place(node, cursor, Block{cn, cid}, false);
            cursor = Block{cn, cid};
            paragraphs(cn, cell->pgfs, false);
        }
        return node;
    }

    // The element of a paragraph, written again when the paragraph changed; st: its state.
    pugi::xml_node paragraphNode(const Paragraph& p, ParagraphState& st, bool title) {
        // An unchanged paragraph returns its element without touching the part; this is the usual
        // path in a save.
        pugi::xml_node node = s_.nodes.get(p.id);
        if (node && !changedSince(m_, p, st, changes_)) return node;
        std::string oldFormat = st.format;
        bool fresh = !node;
        if (!node) {
            // A new heading is a heading of the outline level its format's name ends with.
            bool heading = !title && p.format.rfind("Heading", 0) == 0;
            node = newBlock(p.id, heading ? "text:h" : "text:p");
            if (heading) {
                char last = p.format.empty() ? 0 : p.format.back();
                node.append_attribute("text:outline-level") = last >= '1' && last <= '9' ? last - '0' : 1;
            }
        }
        // A title is written in the paragraph style "Table", whatever format the model gives it.
        std::string format = title ? "Table" : p.format;
        // While the format is the same, the style name on the element is left alone: it may be one
        // the file chose, other than the name made here.
        if (fresh || oldFormat != p.format)
            setAttr(node, "text:style-name", styleName("paragraph", format));
        // The positions in the state are still the old ones here, and regenerate compares them
        // with the new ones to put kept elements back. Remembering first would lose them.
        regenerate(node, p, st);
        remember(m_, p, st);
        touch(node);
        return node;
    }

    // Where the writing of a paragraph stands. The elements nest in the order paragraph, wrap,
    // outer, xref, span, and an empty handle means that one is not open. Text gathers in pending
    // until something else has to be written, so that a run of characters becomes one text node.
    struct Emitter {
        pugi::xml_node paragraph, wrap, xref, span, outer;
        VsObjectId ranged = 0;
        std::string style, xrefStyle;
        std::string pending;
        bool space = true;  // the last character written was a space (or none was)
    };

    static pugi::xml_node base(Emitter& e) { return e.wrap ? e.wrap : e.paragraph; }

    // The innermost open element. Opening or closing one changes the answer, so pending text has
    // to be flushed before.
    pugi::xml_node target(Emitter& e) {
        return e.span ? e.span : e.xref ? e.xref : base(e);
    }

    // Must come before anything is appended or the target changes; otherwise the text would land
    // behind the new element or in the wrong span.
    void flush(Emitter& e) {
        if (e.pending.empty()) return;
        target(e).append_child(pugi::node_pcdata).set_value(e.pending.c_str());
        e.pending.clear();
    }

    void character(Emitter& e, char32_t c) {
        // A reader folds a run of spaces into one and drops those at the start of a paragraph, so
        // these need an element. For "a", three spaces and "b", the first space is plain text, the
        // second makes a text:s and the third sets its text:c to 2.
        if (c == ' ' && e.space) {
            flush(e);
            pugi::xml_node parent = target(e);
            pugi::xml_node last = parent.last_child();
            if (is(last, "text:s")) {
                pugi::xml_attribute count = last.attribute("text:c");
                int n = count ? count.as_int() : 1;
                // A text:s without a count stands for one space, so the attribute appears with the
                // second.
                if (!count) count = last.append_attribute("text:c");
                count = n + 1;
            } else {
                parent.append_child("text:s");
            }
            return;
        }
        if (c == '\t' || c == '\n') {
            flush(e);
            target(e).append_child(c == '\t' ? "text:tab" : "text:line-break");
            e.space = false;
            return;
        }
        if (c < 0x80)
            e.pending += static_cast<char>(c);
        else
            e.pending += encodeUtf8(c);
        e.space = c == ' ';
    }

    // A cross-reference is one field to a reader: its colour goes around it, a span of the style
    // of its first character; characters inside it of another style get spans of their own.
    void enter(Emitter& e, VsObjectId ranged, const std::string& style) {
        // Entering or leaving a cross-reference closes the spans and the style of before; a span
        // cannot reach across its border.
        if (ranged != e.ranged) {
            flush(e);
            e.span = {};
            e.style.clear();
            e.xref = {};
            e.outer = {};
            e.ranged = ranged;
            if (const XRef* x = m_.get<XRef>(ranged, Kind::XRef)) {
                // The old element is not moved but copied by name and attributes, so the kind of
                // reference and its format are kept while its text is written anew from the
                // positions.
                pugi::xml_node old = s_.nodes.get(ranged);
                pugi::xml_node parent = base(e);
                if (!style.empty()) {
                    e.outer = parent = base(e).append_child("text:span");
                    e.outer.append_attribute("text:style-name") = style.c_str();
                }
                e.xrefStyle = style;
                // With the style already counted as current, the first characters go straight into
                // the reference and get no second span inside it.
                e.style = style;
                e.xref = parent.append_child(old ? old.name() : "text:bookmark-ref");
                if (old)
                    for (pugi::xml_attribute a : old.attributes())
                        e.xref.append_attribute(a.name()) = a.value();
                else
                    e.xref.append_attribute("text:reference-format") = "text";
                setAttr(e.xref, "text:ref-name", x->name);
                s_.nodes.set(ranged, e.xref);
                return;
            }
        }
        // Nothing to do while the style is the same and in force: none is wanted, its span is
        // open, or the span around the cross-reference gives it.
        if (style == e.style && (style.empty() || e.span || (e.xref && style == e.xrefStyle))) return;
        flush(e);
        e.style = style;
        e.span = {};
        // For a reference in T1 with characters in T1, T2 and T1, the T2 ones get a span inside
        // it, and for the last ones closing that span is enough.
        if (style.empty() || (e.xref && style == e.xrefStyle)) return;
        e.span = (e.xref ? e.xref : base(e)).append_child("text:span");
        e.span.append_attribute("text:style-name") = style.c_str();
    }

    void object(Emitter& e, const Pos& pos) {
        const Object* o = m_.find(pos.anchor);
        pugi::xml_node old = s_.nodes.get(pos.anchor);
        const auto* a = dynamic_cast<const Anchored*>(o);
        if (!a) return;
        flush(e);
        pugi::xml_node parent = target(e);
        pugi::xml_node n;
        if (a->kind == Kind::Var) {
            const VarFmt* f = m_.get<VarFmt>(a->format, Kind::VarFmt);
            if (!f) return;
            const char* element = "text:user-field-get";
            for (const SystemField& sf : systemFields())
                if (f->system && f->name == sf.format) element = sf.element;
            bool kept = old && std::strcmp(old.name(), element) == 0;
            n = kept ? parent.append_move(old) : parent.append_child(element);
            if (std::strcmp(element, "text:user-field-get") == 0) {
                // A field shows its format's definition; one of a format no command changed
                // shows what it showed (a number field's "1,234.50" of 1234.5).
                bool renamed = f->name != n.attribute("text:name").value();
                bool changed = f->id < changes_.varFmts.size() && changes_.varFmts[f->id];
                setAttr(n, "text:name", f->name);
                if ((!kept || renamed || changed) && n.text().get() != f->definition)
                    n.text().set(f->definition.c_str());
            }
        } else if (a->kind == Kind::Marker) {
            bool same = old && ((a->name == "Bookmark" && std::string(old.attribute("text:name").value()) == a->text) ||
                                (a->name != "Bookmark" && std::string(old.attribute("text:string-value").value()) == a->text));
            if (same) {
                n = parent.append_move(old);
            } else if (a->name == "Bookmark") {
                n = parent.append_child("text:bookmark");
                n.append_attribute("text:name") = a->text.c_str();
            } else {
                n = parent.append_child(a->name == "Toc" ? "text:toc-mark" : "text:alphabetical-index-mark");
                n.append_attribute("text:string-value") = a->text.c_str();
            }
        } else if (a->kind == Kind::Footnote) {
            n = old ? parent.append_move(old) : parent.append_child("text:note");
            if (!old) {
                n.append_attribute("text:id") = ("ftn" + std::to_string(a->id)).c_str();
                n.append_attribute("text:note-class") = "footnote";
                n.append_child("text:note-citation").text().set("*");
            }
            pugi::xml_node bodyNode = n.child("text:note-body");
            if (!bodyNode) bodyNode = n.append_child("text:note-body");
            // A note read with its text holds it as paragraphs of its own (Document::outside),
            // written in their places; another gets its text.
            bool ownText = old && s_.textOwners.count(a->id) > 0;
            if (!old || (!ownText && noteText(bodyNode) != a->text)) {
                while (bodyNode.first_child()) bodyNode.remove_child(bodyNode.first_child());
                size_t at = 0;
                do {
                    size_t end = a->text.find('\n', at);
                    if (end == std::string::npos) end = a->text.size();
                    pugi::xml_node np = bodyNode.append_child("text:p");
                    np.append_attribute("text:style-name") = styleName("paragraph", "Footnote").c_str();
                    np.text().set(a->text.substr(at, end - at).c_str());
                    at = end + 1;
                } while (at <= a->text.size());
            }
        } else if (a->kind == Kind::Frame) {
            if (old) {
                n = parent.append_move(old);
            } else {
                n = parent.append_child("draw:frame");
                n.append_attribute("text:anchor-type") = "as-char";
                n.append_attribute("svg:width") = "2cm";
                n.append_attribute("svg:height") = "2cm";
                pugi::xml_node img = n.append_child("draw:image");
                // An image file beside the document (a name from its folder) is linked from the
                // package as a folder.
                bool linked = !s_.flat && std::any_of(d_.files.begin(), d_.files.end(), [&](const FileRef& f) {
                    return f.kind == "graphic" && f.path == a->name;
                });
                img.append_attribute("xlink:href") = ((linked ? "../" : "") + encodeIri(a->name)).c_str();
                img.append_attribute("xlink:type") = "simple";
                img.append_attribute("xlink:show") = "embed";
                img.append_attribute("xlink:actuate") = "onLoad";
            }
        }
        if (n) s_.nodes.set(a->id, n);
        e.space = false;
    }

    // An element with the name and attributes of another, without its content.
    static pugi::xml_node copyShallow(pugi::xml_node parent, pugi::xml_node n) {
        pugi::xml_node copy = parent.append_child(n.name());
        for (pugi::xml_attribute a : n.attributes()) copy.append_attribute(a.name()) = a.value();
        return copy;
    }

    // The most positions times positions of a paragraph's changed stretch that are aligned
    // to find what stayed between two changes (a table of that many counts).
    static constexpr size_t kMaxAligned = 1u << 20;

    void regenerate(pugi::xml_node node, const Paragraph& p, ParagraphState& state) {
        // The paragraph is written again after what it held, behind a mark: what is kept moves
        // from before the mark to its new place, and what is left before the mark goes.
        ParagraphState::Extras none;
        ParagraphState::Extras& st = state.extras ? *state.extras : none;
        pugi::xml_node mark = node.append_child(pugi::node_pcdata);
        Emitter e;
        e.paragraph = node;
        for (pugi::xml_node l : st.label) node.append_move(l);
        if (!st.separator.empty()) node.append_child(pugi::node_pcdata).set_value(st.separator.c_str());
        // Where the kept elements go: positions before and after the changed stretch stay.
        size_t oldLen = st.kept.empty() && st.wrappers.empty() ? 0 : st.positions.size();
        size_t newLen = p.pos.size();
        size_t prefix = 0, suffix = 0;
        auto same = [&](size_t i, size_t j) {
            return st.positions.ch(i) == p.pos.ch(j) && st.positions.anchor(i) == p.pos.anchor(j);
        };
        while (prefix < oldLen && prefix < newLen && same(prefix, prefix)) ++prefix;
        while (suffix < oldLen - prefix && suffix < newLen - prefix &&
               same(oldLen - 1 - suffix, newLen - 1 - suffix))
            ++suffix;
        // Between the two, the positions that stayed are found too (a command may change two
        // places of one paragraph): at[k] is where old position k is now, or -1 where it went.
        size_t a = oldLen - prefix - suffix, b = newLen - prefix - suffix;
        std::vector<int> at;
        if ((!st.kept.empty() || !st.wrappers.empty()) && a > 0 && b > 0 && a * b <= kMaxAligned) {
            // The longest common run of positions, by the table of its lengths from the back.
            std::vector<uint32_t> len((a + 1) * (b + 1), 0);
            auto cell = [&](size_t i, size_t j) -> uint32_t& { return len[i * (b + 1) + j]; };
            for (size_t i = a; i-- > 0;)
                for (size_t j = b; j-- > 0;)
                    cell(i, j) = same(prefix + i, prefix + j) ? cell(i + 1, j + 1) + 1
                                                              : std::max(cell(i + 1, j), cell(i, j + 1));
            at.assign(a, -1);
            for (size_t i = 0, j = 0; i < a && j < b;) {
                if (same(prefix + i, prefix + j) && cell(i, j) == cell(i + 1, j + 1) + 1) {
                    at[i++] = static_cast<int>(prefix + j++);
                } else if (cell(i + 1, j) >= cell(i, j + 1)) {
                    ++i;
                } else {
                    ++j;
                }
            }
        }
        // An offset inside a changed stretch goes to its start, or for an end, to its end; one
        // between two positions that stayed stays between them.
        auto map = [&](int offset, bool end) {
            size_t k = static_cast<size_t>(offset);
            if (k <= prefix) return static_cast<int>(k);
            if (k >= oldLen - suffix) return static_cast<int>(k - oldLen + newLen);
            if (!at.empty()) {
                size_t i = k - prefix;  // the offset before old position k
                // Right after a changed stretch, it stays before the position after it that
                // stayed (a comment that starts there keeps its range).
                if (at[i] >= 0 && at[i - 1] < 0) return at[i];
                int left = static_cast<int>(prefix) - 1;  // where the last stayed position before is
                for (size_t x = i; x-- > 0;)
                    if (at[x] >= 0) {
                        left = at[x];
                        break;
                    }
                int right = static_cast<int>(newLen - suffix);  // the first after
                for (size_t x = i; x < a; ++x)
                    if (at[x] >= 0) {
                        right = at[x];
                        break;
                    }
                if (right == left + 1 || !end) return left + 1;
                return right;
            }
            return static_cast<int>(end ? newLen - suffix : prefix);
        };
        for (auto& kept : st.kept) kept.second = map(kept.second, false);
        for (auto& w : st.wrappers) {
            w.from = map(w.from, false);
            w.to = map(w.to, true);
        }
        // Wrappers open at their first position and close after their last; one that holds
        // nothing now stays, empty, where it stood.
        auto reset = [&] {
            flush(e);
            Emitter fresh;
            fresh.paragraph = e.paragraph;
            fresh.space = e.space;
            e = fresh;
        };
        size_t wrapper = 0;
        auto wrapAt = [&](size_t i) {
            if (e.wrap && static_cast<size_t>(st.wrappers[wrapper].to) <= i) {
                reset();
                ++wrapper;
            }
            while (!e.wrap && wrapper < st.wrappers.size()) {
                ParagraphState::Wrapper& w = st.wrappers[wrapper];
                if (static_cast<size_t>(w.from) > i) break;
                reset();
                pugi::xml_node copy = copyShallow(e.paragraph, w.node);
                w.node = copy;
                if (w.from < w.to) {
                    e.wrap = copy;
                    break;
                }
                ++wrapper;
            }
        };
        size_t next = 0;
        // Whether a kept element stood inside a hyperlink (it is still where it stood).
        auto inLink = [&](pugi::xml_node n) {
            for (pugi::xml_node up = n.parent(); up && up != node; up = up.parent())
                if (is(up, "text:a")) return true;
            return false;
        };
        auto emitKept = [&](size_t upto) {
            while (next < st.kept.size() && static_cast<size_t>(st.kept[next].second) <= upto) {
                // One that stood outside the hyperlinks goes after a hyperlink that ends here.
                if (e.wrap && static_cast<size_t>(st.wrappers[wrapper].to) <= upto && !inLink(st.kept[next].first)) {
                    reset();
                    ++wrapper;
                }
                flush(e);
                target(e).append_move(st.kept[next].first);
                ++next;
            }
        };
        for (auto at = p.pos.begin(), end = p.pos.end(); at != end; ++at) {
            const Pos pos = *at;
            size_t i = at.index();
            emitKept(i);
            wrapAt(i);
            if (isTable(pos.anchor)) continue;
            enter(e, pos.ranged, spanStyleOf(pos.style));
            if (pos.anchor) {
                object(e, pos);
                continue;
            }
            character(e, pos.ch);
            // The characters after it in its style and range, short of the next kept element
            // and wrapper's bound, need nothing else: they are written as they come.
            size_t until = at.sameUntil();
            if (next < st.kept.size()) until = std::min(until, static_cast<size_t>(st.kept[next].second));
            if (wrapper < st.wrappers.size()) {
                const ParagraphState::Wrapper& w = st.wrappers[wrapper];
                until = std::min(until, std::max(static_cast<size_t>(e.wrap ? w.to : w.from), i + 1));
            }
            for (size_t j = i + 1; j < until; ++j) {
                // What character() does with most, here without the call.
                char32_t c = p.pos.ch(j);
                if (c < 0x80 && c != '\t' && c != '\n' && (c != ' ' || !e.space)) {
                    e.pending += static_cast<char>(c);
                    e.space = c == ' ';
                } else {
                    character(e, c);
                }
            }
            if (until > i + 1) at += static_cast<std::ptrdiff_t>(until - i - 1);
        }
        wrapAt(p.pos.size());
        reset();
        emitKept(SIZE_MAX);
        flush(e);
        while (node.first_child() != mark) node.remove_child(node.first_child());
        node.remove_child(mark);
    }

    void removeUnreached() {
        // The table knows which objects are blocks: the others (most of them) are not read.
        std::vector<std::pair<VsObjectId, bool>> gone;  // and whether it is a block
        // A block this save reached is one the model holds (it is reached only once found).
        s_.nodes.forEach([&](VsObjectId id, pugi::xml_node, bool block) {
            if (block ? !reached(id) : !m_.find(id)) gone.push_back({id, block});
        });
        // Every element to remove is chosen before any is removed: an element inside another
        // that goes (the rows of a deleted table) goes with it and is never touched once freed.
        std::vector<pugi::xml_node> doomed;
        std::unordered_set<void*> doomedSet;
        auto doom = [&](pugi::xml_node node) {
            if (doomedSet.insert(node.internal_object()).second) doomed.push_back(node);
        };
        for (auto [id, block] : gone) {
            // Elements of deleted variables, markers and the like went with their paragraph's
            // old content (freed, it may be): they are not looked at. So did the blocks of the
            // text of a note or frame that went.
            if (!block) continue;
            if (auto o = s_.ownerOf.find(id); o != s_.ownerOf.end() && o->second != d_.id && !m_.find(o->second))
                continue;
            pugi::xml_node node = s_.nodes.get(id);
            if (node && node.parent() && !parked(node) && (m_.find(id) || isBlock(node))) doom(node);
            if (auto c = s_.captions.find(id); c != s_.captions.end()) {
                if (c->second.parent() && !parked(c->second)) doom(c->second);
                s_.captions.erase(c);
            }
        }
        auto insideDoomed = [&](pugi::xml_node node) {
            for (pugi::xml_node p = node.parent(); p; p = p.parent())
                if (doomedSet.count(p.internal_object())) return true;
            return false;
        };
        std::vector<pugi::xml_node> outermost;
        for (pugi::xml_node node : doomed)
            if (!insideDoomed(node)) outermost.push_back(node);
        for (pugi::xml_node node : outermost) {
            touch(node);
            node.parent().remove_child(node);
        }
        for (auto [id, block] : gone) {
            s_.nodes.erase(id);
            if (block) s_.paragraphs.erase(id);
        }
    }

    static bool isBlock(pugi::xml_node n) {
        return is(n, "text:p") || is(n, "text:h") || is(n, "table:table") || is(n, "table:table-row") ||
               is(n, "table:table-cell") || is(n, "table:covered-table-cell");
    }

    const Model& m_;
    const Document& d_;
    Source& s_;
    pugi::xml_node park_;
    bool isTable(VsObjectId anchor) const { return anchor < tables_.size() && tables_[anchor]; }

    std::vector<bool> tables_;  // the document's tables, by id
    // The objects this save came to, by id (every id the model has made so far).
    std::vector<bool> reached_;
    void reach(VsObjectId id) {
        if (id < reached_.size()) reached_[id] = true;
    }
    bool reached(VsObjectId id) const { return id < reached_.size() && reached_[id]; }
    // The objects this save made an element for (in the park until placed), by id.
    std::vector<bool> made_;
    // A new element for the object, in the park until placed, known as its block element.
    pugi::xml_node newBlock(VsObjectId id, const char* name) {
        pugi::xml_node node = park_.append_child(name);
        if (id < made_.size()) made_[id] = true;
        s_.nodes.set(id, node, true);
        return node;
    }
    bool made(VsObjectId id) const { return id >= made_.size() || made_[id]; }
    // The span style of each of the document's character properties, once asked for.
    std::vector<std::optional<std::string>> spanStyles_;
    // Writing a text of styles.xml (a header or footer), whose automatic styles are its own.
    bool inStyles_ = false;
    std::vector<std::optional<std::string>> stylesSpanStyles_;

    const std::string& spanStyleOf(uint32_t style) {
        static const std::string none;
        if (style >= d_.styles.size()) return none;
        auto& names = inStyles_ ? stylesSpanStyles_ : spanStyles_;
        if (names.size() < d_.styles.size()) names.resize(d_.styles.size());
        std::optional<std::string>& name = names[style];
        if (!name) name = spanStyle(d_.styles[style]);
        return *name;
    }
    Changes changes_;
};

#ifdef NDEBUG
constexpr bool kCheckRevisions = false;
#else
constexpr bool kCheckRevisions = true;
#endif

// Brings the trees in line with the model, unless nothing of the document changed since they
// last were (kept: the source stays with the document after this save).
void bringInLine(const Model& model, const Document& d, Source& s, bool kept) {
    // The notes' bodies may be written again: which shows which field is found anew.
    s.notesByField.clear();
    s.notesByFieldKnown = false;
    bool inLine = kept && s.inLineAt && *s.inLineAt == d.revision;
    if (!inLine) {
        Writer(model, d, s).write();
    } else if (kCheckRevisions) {
        // A debug build compares all the same, and the trees must come out as they were: a
        // change of the model that did not count in the revision would be lost in a release.
        Part* parts[] = {&s.content, &s.styles, &s.meta};
        std::string before[3];
        bool dirty[3];
        for (int i = 0; i < 3; ++i) {
            if (parts[i]->present) before[i] = text(*parts[i]);
            dirty[i] = parts[i]->dirty;
        }
        Writer(model, d, s).write();
        for (int i = 0; i < 3; ++i) {
            if (parts[i]->present && text(*parts[i]) != before[i])
                throw std::logic_error(d.path + ": a change of the document did not count in its revision");
            parts[i]->dirty = dirty[i];
        }
    }
    if (kept) s.inLineAt = d.revision;
}

// What the reader would refuse is not written: the parts together within what a package
// inflates to at most, and the spaces, paragraphs and cells within what a text part of that size
// may hold. textBytes: the size of the part that holds the text, parts: of all.
bool readableAgain(const Model& m, const Document& d, uint64_t textBytes, uint64_t parts,
                   const std::string& target, std::string* error) {
    auto refuse = [&](const std::string& what) {
        if (error) *error = target + ": not saved: " + what + ", more than hostsim opens again";
        return false;
    };
    if (parts > kMaxInflated)
        return refuse("its content.xml, styles.xml and meta.xml would hold " + std::to_string(parts) +
                      " bytes");
    const std::vector<VsObjectId>& order = m.searchOrder(d);
    uint64_t paragraphs = 0, spaces = 0, positions = 0;
    size_t longest = 0;
    for (VsObjectId pid : order)
        if (const Paragraph* p = m.pgf(pid)) {
            ++paragraphs;
            positions += p->pos.size();
            longest = std::max(longest, p->pos.size());
        }
    // No more positions in all than spaces may be, and no paragraph long enough for too long a
    // run: then the characters need no look.
    bool spacesFit = positions <= spacesAllowed(textBytes) && longest <= kMaxSpaces + 1;
    for (size_t k = 0; !spacesFit && k < order.size(); ++k) {
        const Paragraph* p = m.pgf(order[k]);
        if (!p) continue;
        uint64_t run = 0;
        for (size_t i = 0; i < p->pos.size(); ++i) {
            if (p->pos.ch(i) != ' ' || p->pos.anchor(i)) {
                run = 0;
                continue;
            }
            ++spaces;
            // One space of a run is written as it is, the others as one text:s.
            if (++run > kMaxSpaces + 1) return refuse("a run of more than " + std::to_string(kMaxSpaces) + " spaces");
        }
    }
    for (VsObjectId tid : d.tables)
        if (const Table* t = m.get<Table>(tid, Kind::Table))
            for (VsObjectId rid : t->rows)
                if (const Row* r = m.get<Row>(rid, Kind::Row)) paragraphs += 2 * r->cells.size();
    if (spaces > spacesAllowed(textBytes)) return refuse(std::to_string(spaces) + " spaces in " + std::to_string(textBytes) + " bytes");
    if (paragraphs > paragraphsAllowed(textBytes))
        return refuse(std::to_string(paragraphs) + " paragraphs and cells in " + std::to_string(textBytes) + " bytes");
    return true;
}

}  // namespace

namespace {

// The links of a file saved as a copy into another folder than its own, set to name from the
// copy what they named from the file, for as long as the copy is written: the source stays the
// file's, and the attributes get back what they held when this goes.
//
// A link that names a file (linkedFile: a relative one that leaves the file) is set to name the
// same file from the copy's folder, its "#..." or "?..." as it was; absolute IRIs, paths from the
// root, the package's own entries and links within the file stay. A master document's chapter link names the file at the same place beside
// the copy where there is one (a chapter saved with the book into that folder), else the chapter
// beside the book it was saved from.
class Relinked {
  public:
    Relinked(Source& s, const std::string& from, const std::string& target) {
        namespace fs = std::filesystem;
        if (from.empty()) return;  // a new document: its links are the ones it was given
        std::error_code wasError, nowError;
        was_ = fs::absolute(pathOf(from), wasError).lexically_normal().parent_path();
        now_ = fs::absolute(pathOf(target), nowError).lexically_normal().parent_path();
        if (wasError || nowError || was_ == now_) return;
        package_ = !s.flat;
        std::unordered_set<pugi::xml_node_struct*> chapters;
        if (s.master) chapterLinks(s.officeText, 0, &chapters);
        for (Part* part : {&s.content, &s.styles, &s.meta}) {
            if (!part->present) continue;
            size_t before = set_.size();
            forEachNode(part->xml.document_element(), [&](pugi::xml_node n) {
                if (n.type() == pugi::node_element)
                    if (pugi::xml_attribute href = n.attribute("xlink:href"))
                        relink(s, href, chapters.count(n.internal_object()) > 0);
            });
            if (set_.size() != before) parts_.push_back(part);
        }
    }
    ~Relinked() {
        for (auto& [attr, was] : set_) attr.set_value(was.c_str());
    }
    Relinked(const Relinked&) = delete;
    Relinked& operator=(const Relinked&) = delete;

    bool any() const { return !set_.empty(); }
    // The parts whose links were set.
    const std::vector<Part*>& parts() const { return parts_; }

  private:
    // The section links of a master document that are its chapters (those the book reads).
    static void chapterLinks(pugi::xml_node n, int depth, std::unordered_set<pugi::xml_node_struct*>* out) {
        if (depth > kMaxDepth) return;
        for (pugi::xml_node c : n.children()) {
            if (!is(c, "text:section")) continue;
            if (pugi::xml_node src = c.child("text:section-source")) out->insert(src.internal_object());
            chapterLinks(c, depth + 1, out);
        }
    }

    void relink(Source& s, pugi::xml_attribute href, bool chapter) {
        namespace fs = std::filesystem;
        std::string link = href.value();
        std::optional<std::string> named = linkedFile(s, link);
        if (!named || pathOf(*named).is_absolute() || (*named)[0] == '/') return;
        const std::string& path = *named;
        size_t end = link.find_first_of("?#");
        std::string rest = end == std::string::npos ? "" : link.substr(end);
        std::error_code ec;
        if (chapter && fs::is_regular_file(systemPath(utf8Path((now_ / pathOf(path)).lexically_normal())), ec))
            return;  // the chapter saved beside the copy
        fs::path file = (was_ / pathOf(path)).lexically_normal();
        fs::path fromCopy = file.lexically_relative(now_);
        // A file no relative path reaches (another drive) is named by its whole path.
        std::string moved = fromCopy.empty() ? encodeIri(genericUtf8Path(file))
                                             : (package_ ? "../" : "") + encodeIri(genericUtf8Path(fromCopy));
        moved += rest;
        if (moved == link) return;
        set_.emplace_back(href, link);
        href.set_value(moved.c_str());
    }

    std::filesystem::path was_, now_;
    bool package_ = true;
    std::vector<std::pair<pugi::xml_attribute, std::string>> set_;
    std::vector<Part*> parts_;
};

// The entries of the parts a save writes again: the changed ones and those whose links a copy
// sets (relinked).
std::map<std::string, std::string> changedParts(Source& s, const Relinked& relinked) {
    std::map<std::string, std::string> out;
    for (Part* part : {&s.content, &s.styles, &s.meta})
        if (part->present && part->dirty) out[part->entry] = text(*part);
    for (Part* part : relinked.parts()) out[part->entry] = text(*part);
    return out;
}

}  // namespace

std::map<std::string, std::string> declarationsAsRead(const Source& source) {
    std::map<std::string, std::string> read;  // the first of a name counts
    for (const VarFmtState& st : source.varFmtsAsRead())
        if (!st.system) read.emplace(st.name, st.definition);
    return read;
}

void readFromSaved(const Model& model, const Document& d, Source& source,
                   std::map<std::string, std::string> asRead) {
    source.readVarFmts.clear();
    source.readVarFmts.reserve(asRead.size());
    for (auto& [name, definition] : asRead)
        source.readVarFmts.push_back(VarFmtState{0, name, std::move(definition), false});
    source.varFmtsSaved = true;
    source.varFmts = varFmtStates(model, d);
    source.colorsSignature = colorsSignature(model, d);
    source.inLineAt = d.revision;
}

ChapterDeclarations chapterDeclarations(const Model& model, VsObjectId doc, const Source& source) {
    ChapterDeclarations e;
    const Document* d = model.doc(doc);
    if (!d) return e;
    std::unordered_map<std::string, const std::string*> read;  // the first of a name counts
    for (const VarFmtState& st : source.varFmtsAsRead())
        if (!st.system) read.emplace(st.name, &st.definition);
    for (VsObjectId id : d->varFmts) {
        const VarFmt* f = model.get<VarFmt>(id, Kind::VarFmt);
        if (!f || f->system || !e.now.emplace(f->name, f->definition).second) continue;
        auto was = read.find(f->name);
        if (was == read.end() || *was->second != f->definition) e.written.push_back(f->name);
    }
    return e;
}

bool alignMasterDeclarations(const Model& model, Source& master,
                             const std::vector<OpenChapter>& chapters, bool apply) {
    if (!master.master) return false;
    // What each chapter declares now, and which of it was written since it was read.
    std::vector<ChapterDeclarations> made;
    made.reserve(chapters.size());
    std::vector<const ChapterDeclarations*> declared;
    for (const OpenChapter& c : chapters) {
        if (c.declared) {
            declared.push_back(c.declared);
        } else if (c.source && model.doc(c.doc)) {
            made.push_back(chapterDeclarations(model, c.doc, *c.source));
            declared.push_back(&made.back());
        }
    }
    // The values the master is to declare, in the order a new declaration is added in.
    std::vector<std::pair<std::string, std::string>> wanted;
    std::set<std::string> named;
    for (const ChapterDeclarations* e : declared)
        for (const std::string& name : e->written)
            if (named.insert(name).second) wanted.emplace_back(name, e->now.at(name));
    for (const std::string& name : master.taken)
        if (!named.count(name))
            for (const ChapterDeclarations* e : declared)
                if (auto it = e->now.find(name); it != e->now.end()) {
                    wanted.emplace_back(name, it->second);
                    break;
                }
    // The master's declarations by name (the first of a name counts, as when it is read).
    std::map<std::string, pugi::xml_node> have;
    std::vector<pugi::xml_node> lists = childElements(master.officeText, "text:user-field-decls");
    for (pugi::xml_node list : lists)
        for (pugi::xml_node decl : list.children("text:user-field-decl"))
            have.emplace(decl.attribute("text:name").value(), decl);
    bool differs = false;
    for (const auto& [name, value] : wanted) {
        auto it = have.find(name);
        pugi::xml_node decl = it == have.end() ? pugi::xml_node() : it->second;
        bool same = decl && std::strcmp(decl.attribute("office:value-type").value(), "string") == 0 &&
                    value == decl.attribute("office:string-value").value() &&
                    !decl.attribute("office:value");
        if (same) continue;
        differs = true;
        if (!apply) continue;
        if (!decl) {
            pugi::xml_node list = lists.empty() ? pugi::xml_node() : lists.front();
            if (!list) {
                pugi::xml_node start = startOf(master.officeText);
                list = start ? master.officeText.insert_child_after("text:user-field-decls", start)
                             : master.officeText.prepend_child("text:user-field-decls");
                lists.push_back(list);
            }
            decl = list.append_child("text:user-field-decl");
        }
        // In the attributes' order LibreOffice writes them.
        decl.remove_attribute("office:value");
        for (const char* a : {"office:value-type", "office:string-value", "text:name"})
            if (!decl.attribute(a)) decl.append_attribute(a);
        decl.attribute("office:value-type").set_value("string");
        decl.attribute("office:string-value").set_value(value.c_str());
        decl.attribute("text:name").set_value(name.c_str());
        master.content.dirty = true;
    }
    if (apply)
        for (const auto& [name, value] : wanted) master.taken.insert(name);
    return differs;
}

void refreshNoteTexts(Model& model, VsObjectId doc, Source* source) {
    if (!source || !model.doc(doc)) return;
    // The trees were written again: which note shows which field is found anew when asked.
    source->notesByField.clear();
    source->notesByFieldKnown = false;
    // A note's body by the note, from the paragraphs of the texts outside the main text (fewer
    // than the objects in them, which ownerOf lists).
    std::unordered_map<VsObjectId, pugi::xml_node> bodies;
    for (const auto& [block, text] : source->texts) {
        if (!is(text, "text:note-body")) continue;
        if (auto owner = source->ownerOf.find(block); owner != source->ownerOf.end())
            bodies.emplace(owner->second, text);
    }
    for (const auto& [owner, body] : bodies)
        if (Anchored* note = model.get<Anchored>(owner, Kind::Footnote)) note->text = noteText(body);
}

void followNoteFields(Model& model, VsObjectId doc, Source* source, VsObjectId varFmt) {
    if (!source || !model.doc(doc) || source->textOwners.empty()) return;
    auto was = std::find_if(source->varFmts.begin(), source->varFmts.end(),
                            [&](const VarFmtState& f) { return f.id == varFmt; });
    if (was == source->varFmts.end() || was->system) return;  // no field of the trees shows it
    if (!source->notesByFieldKnown) {
        source->notesByFieldKnown = true;
        std::unordered_set<VsObjectId> seen;
        for (const auto& [block, text] : source->texts) {
            if (!is(text, "text:note-body")) continue;
            auto owner = source->ownerOf.find(block);
            if (owner == source->ownerOf.end() || !seen.insert(owner->second).second) continue;
            std::set<std::string> names;
            for (pugi::xpath_node f : text.select_nodes(".//text:user-field-get"))
                names.insert(f.node().attribute("text:name").value());
            for (const std::string& name : names) source->notesByField[name].push_back({owner->second, text});
        }
    }
    auto notes = source->notesByField.find(was->name);
    if (notes == source->notesByField.end()) return;
    // What each field the trees hold shows now: its format's definition, where that changed.
    std::unordered_map<std::string, std::string> values;
    for (const VarFmtState& f : source->varFmts)
        if (const VarFmt* now = model.get<VarFmt>(f.id, Kind::VarFmt); now && !f.system && now->definition != f.definition)
            values.emplace(f.name, now->definition);
    for (const auto& [note, body] : notes->second)
        if (Anchored* a = model.get<Anchored>(note, Kind::Footnote)) a->text = noteText(body, values);
}

bool serialize(const Model& model, VsObjectId id, Source* source, const std::string& target,
               std::string* bytes, std::string* error) {
    if (const Book* b = model.book(id)) {
        if (source && source->master && endsWith(target, ".odm")) {
            // Only the declarations are ever rewritten (alignMasterDeclarations), and in a copy
            // saved into another folder the chapters' links, which keep naming the same files.
            Relinked relinked(*source, b->path, target);
            std::map<std::string, std::string> replaced = changedParts(*source, relinked);
            bool same = replaced.empty();
            bool ok = same || source->package.bytes().empty() ||
                      writePackage(&source->package, replaced, bytes, error);
            if (same || source->package.bytes().empty()) *bytes = source->package.bytes();
            return ok;
        }
        if (error) *error = b->path + ": a book is saved as the master document it came from";
        return false;
    }
    const Document* d = model.doc(id);
    if (!d) {
        if (error) *error = "no such document";
        return false;
    }
    bool flat = endsWith(target, ".fodt");
    Source fresh;
    Source* s = source;
    if (!s || s->flat != flat) {
        // Another form than the file came in: written from the model alone.
        startEmpty(fresh, flat);
        s = &fresh;
    }
    bringInLine(model, *d, *s, s == source);
    // A copy in another folder names the files its links name from there.
    Relinked relinked(*s, d->path, target);
    if (s->flat) {
        // The file as it was read opens again as it did.
        if (!s->content.dirty && !relinked.any()) {
            *bytes = s->content.original;
            return true;
        }
        *bytes = text(s->content);
        return readableAgain(model, *d, bytes->size(), 0, target, error);
    }
    std::map<std::string, std::string> replaced = changedParts(*s, relinked);
    uint64_t parts = 0, textBytes = 0;
    for (Part* part : {&s->content, &s->styles, &s->meta}) {
        if (!part->present) continue;
        auto written = replaced.find(part->entry);
        uint64_t size = written != replaced.end() ? written->second.size() : part->originalSize;
        parts += size;
        if (part == &s->content) textBytes = size;
    }
    bool fromBase = s == source && !s->package.bytes().empty();
    // Nothing changed: the package as it came, byte for byte.
    if (fromBase && replaced.empty()) {
        *bytes = s->package.bytes();
        return true;
    }
    if (!readableAgain(model, *d, textBytes, parts, target, error)) return false;
    if (!fromBase) {
        replaced["mimetype"] = kTextMime;
        replaced["META-INF/manifest.xml"] = manifestText();
    }
    return writePackage(fromBase ? &s->package : nullptr, replaced, bytes, error);
}

}  // namespace hostsim::odf

namespace hostsim::odf {

bool linksFilesRelatively(const Source* s) {
    if (!s) return false;
    bool found = false;
    for (const Part* part : {&s->content, &s->styles, &s->meta}) {
        if (!part->present || found) continue;
        forEachNode(part->xml.document_element(), [&](pugi::xml_node n) {
            if (found || n.type() != pugi::node_element) return;
            pugi::xml_attribute href = n.attribute("xlink:href");
            if (!href) return;
            std::optional<std::string> named = linkedFile(*s, href.value());
            found = named && !pathOf(*named).is_absolute() && (*named)[0] != '/';
        });
    }
    return found;
}

bool markedReadOnly(const Source* s) {
    if (!s || s->flat || !s->package.has("settings.xml")) return false;
    std::string error;
    auto settings = s->package.read("settings.xml", &error);
    if (!settings) return false;
    pugi::xml_document xml;
    if (!xml.load_buffer(settings->data(), settings->size())) return false;
    // pugixml walks the tree without recursion: any depth is safe.
    pugi::xml_node item = xml.find_node([](pugi::xml_node n) {
        return std::strcmp(n.name(), "config:config-item") == 0 &&
               std::strcmp(n.attribute("config:name").value(), "LoadReadonly") == 0;
    });
    return item && std::strcmp(item.text().get(), "true") == 0;
}

}  // namespace hostsim::odf
