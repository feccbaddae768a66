// What an OpenDocument file keeps besides the model: its XML trees and package, and which
// element stands for which object, so that saving rewrites only what the commands changed.
#pragma once

#include <cstdint>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hostsim/io/odf/odf.h"
#include "hostsim/io/odf/package.h"
#include "hostsim/prefetch.h"

namespace hostsim::odf {

// One XML part: content.xml, styles.xml or meta.xml of a package, or the whole flat file.
struct Part {
    std::string entry;  // the entry name; "" for the flat file
    // The text as read. A package's parts let it go once the document is loaded (the tree holds
    // a copy, and the package the entry as it came): only a flat file writes it back as it is.
    std::string original;
    size_t originalSize = 0;  // its size as read
    pugi::xml_document xml;
    bool present = false;
    bool dirty = false;
};

// A paragraph as it was loaded or last saved: compared with the model to see a change.
struct ParagraphState {
    bool known = false;
    std::string format;
    size_t length = 0;
    uint64_t hash = 0;  // of its positions and of what the objects anchored there hold
    // The positions' own hash, and their stamp then: while the stamp is the same, so is the hash.
    uint64_t positionsHash = 0;
    Positions::Stamp stamp;
    // The objects anchored there then, where they are few: while the stamp is the same, a save
    // reads them here, beside the rest of the state, and need not go to the positions for them.
    static constexpr uint8_t kFewAnchors = 4, kManyAnchors = 0xff;
    uint8_t anchorCount = kManyAnchors;
    std::array<VsObjectId, kFewAnchors> anchors{};
    // Something else than a variable, marker, footnote or frame is anchored there (a table):
    // while the paragraph stays as it was remembered, one without needs no look for tables.
    bool othersAnchored = true;
    // What few paragraphs have, apart, so that the states of a long text stay small.
    struct Wrapper {
        pugi::xml_node node;
        int from = 0, to = 0;
    };
    struct Extras {
        // The positions themselves, kept only where elements are to be put back among them.
        Positions positions;
        // Elements the model does not hold, with the number of positions before each.
        std::vector<std::pair<pugi::xml_node, int>> kept;
        // Elements around positions [from, to) the model does not hold either (hyperlinks).
        std::vector<Wrapper> wrappers;
        // A caption's label ("Table 1"): elements written before the title's text, then sep.
        std::vector<pugi::xml_node> label;
        std::string separator;
    };
    std::unique_ptr<Extras> extras;  // none: all of them empty
    Extras& more() {
        if (!extras) extras = std::make_unique<Extras>();
        return *extras;
    }
};

// The state of each paragraph of a document by id. Like the element table, the ids of one
// document lie close together; the states stand in blocks that never move, so that a state
// stays where it is while others are added.
class ParagraphTable {
  public:
    // The paragraph's state, made (empty) when it has none.
    ParagraphState& operator[](VsObjectId id) {
        if (slots_.empty()) base_ = id;
        if (id < base_) {
            size_t slack = slots_.size() / 2;
            VsObjectId low = id > slack ? static_cast<VsObjectId>(id - slack) : 0;
            slots_.insert(slots_.begin(), base_ - low, 0);
            base_ = low;
        }
        size_t i = static_cast<size_t>(id) - base_;
        if (i >= slots_.size()) slots_.resize(std::max(i + 1, slots_.size() * 3 / 2), 0);
        if (!slots_[i]) {
            if (free_.empty()) {
                if (used_ % kBlock == 0) blocks_.push_back(std::make_unique<ParagraphState[]>(kBlock));
                slots_[i] = static_cast<uint32_t>(++used_);
            } else {
                slots_[i] = free_.back();
                free_.pop_back();
            }
        }
        return at(slots_[i]);
    }
    void erase(VsObjectId id) {
        size_t i = static_cast<size_t>(id) - base_;
        if (id < base_ || i >= slots_.size() || !slots_[i]) return;
        at(slots_[i]) = ParagraphState{};
        free_.push_back(slots_[i]);
        slots_[i] = 0;
    }
    // Room for ids that many apart.
    void reserve(size_t ids) { slots_.reserve(ids); }

  private:
    static constexpr size_t kBlock = 256;
    ParagraphState& at(uint32_t slot) { return blocks_[(slot - 1) / kBlock][(slot - 1) % kBlock]; }
    VsObjectId base_ = 0;
    size_t used_ = 0;
    std::vector<uint32_t> slots_;  // by id from base_: 1 + the state's place; 0 none
    std::vector<uint32_t> free_;   // places of erased states, to be used again
    std::vector<std::unique_ptr<ParagraphState[]>> blocks_;
};

// A variable format as loaded or last saved: the paragraphs showing one that changed since are
// written again.
struct VarFmtState {
    VsObjectId id = 0;
    std::string name, definition;
    bool system = false;
    bool operator==(const VarFmtState&) const = default;
};

struct FormatState {
    std::string name, color;
    std::string font;
    int32_t size = 0, weight = 0, italic = 0;
};

// The element each object came from or was written to, by id. The ids of one document's
// objects come from one counter, close together: a vector from the lowest of them holds them.
class NodeTable {
  public:
    pugi::xml_node get(VsObjectId id) const {
        size_t i = static_cast<size_t>(id) - base_;
        return id >= base_ && i < entries_.size() ? pugi::xml_node(entries_[i].node) : pugi::xml_node();
    }
    // block: the object is a paragraph, table, row or cell. A block's place in its part is
    // kept with it, read while the element is at hand: the writer compares the places of
    // thousands of blocks on every save without going to their elements.
    void set(VsObjectId id, pugi::xml_node node, bool block = false) {
        if (entries_.empty()) base_ = id;
        if (id < base_) {
            // Room below as well, so that ids coming lowest first do not shift it each time.
            size_t slack = entries_.size() / 2;
            VsObjectId low = id > slack ? static_cast<VsObjectId>(id - slack) : 0;
            entries_.insert(entries_.begin(), base_ - low, Entry{});
            base_ = low;
        }
        size_t i = static_cast<size_t>(id) - base_;
        if (i >= entries_.size()) entries_.resize(std::max(i + 1, entries_.size() * 3 / 2));
        Entry& e = entries_[i];
        count_ += !e.node;
        e.node = node.internal_object();
        count_ -= !e.node;
        e.offset = block ? node.offset_debug() : kNoBlock;  // read only for blocks
    }
    // Where the element of the block stands in its part (pugixml's offset_debug: -1 for one
    // made since the part was read), without going to the element when it is the block's.
    ptrdiff_t offsetOf(VsObjectId id, pugi::xml_node node) const {
        size_t i = static_cast<size_t>(id) - base_;
        if (id >= base_ && i < entries_.size()) {
            const Entry& e = entries_[i];
            if (e.offset != kNoBlock && e.node == node.internal_object()) return e.offset;
        }
        return node.offset_debug();
    }
    void erase(VsObjectId id) {
        size_t i = static_cast<size_t>(id) - base_;
        if (id >= base_ && i < entries_.size() && entries_[i].node) {
            entries_[i].node = nullptr;
            --count_;
        }
    }
    size_t size() const { return count_; }
    void reserve(size_t n) { entries_.reserve(n); }
    // Every object with an element, the newest first: f(id, element, block).
    template <class F>
    void forEach(F f) const {
        for (size_t i = entries_.size(); i-- > 0;)
            if (const Entry& e = entries_[i]; e.node)
                f(static_cast<VsObjectId>(base_ + i), pugi::xml_node(e.node), e.offset != kNoBlock);
    }

  private:
    static constexpr ptrdiff_t kNoBlock = -2;  // offset_debug answers -1 at the least
    // An object's element and, for a block, its place; one entry, so that reading both costs
    // one trip to memory.
    struct Entry {
        pugi::xml_node_struct* node = nullptr;
        ptrdiff_t offset = kNoBlock;
    };
    VsObjectId base_ = 0;
    size_t count_ = 0;
    std::vector<Entry> entries_;  // by id from base_
};

// Where placed elements stand in document order, by element. Open addressing over a table of
// slots: a save that adds a column to a long table places an element in every row and asks for
// the order of every cell, each a look-up without a division or an allocation.
class PlacedOrder {
  public:
    bool empty() const { return size_ == 0; }
    // The element's order; nullptr when it was not placed (an empty node never is: a free slot
    // holds none).
    const double* find(const pugi::xml_node_struct* n) const {
        if (size_ == 0 || !n) return nullptr;
        for (size_t i = slotOf(n);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].first == n) return &slots_[i].second;
            if (!slots_[i].first) return nullptr;
        }
    }
    // The element's order, 0 when it was not placed before; n is an element, never empty.
    double& operator[](const pugi::xml_node_struct* n) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        size_t i = slotOf(n);
        while (slots_[i].first && slots_[i].first != n) i = (i + 1) & (slots_.size() - 1);
        if (!slots_[i].first) {
            slots_[i].first = n;
            ++size_;
        }
        return slots_[i].second;
    }

  private:
    size_t slotOf(const pugi::xml_node_struct* n) const {
        // Fibonacci hashing of the address: its high bits, spread by the golden ratio.
        uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(n)) * 0x9E3779B97F4A7C15u;
        return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
    }
    void grow() {
        std::vector<std::pair<const pugi::xml_node_struct*, double>> old(std::max<size_t>(slots_.size() * 2, 64));
        old.swap(slots_);
        size_ = 0;
        for (const auto& [n, order] : old)
            if (n) (*this)[n] = order;
    }
    std::vector<std::pair<const pugi::xml_node_struct*, double>> slots_;
    size_t size_ = 0;
};

struct Source {
    bool flat = false;   // a .fodt: one XML file
    bool master = false;  // a .odm
    Package package;
    Part content, styles, meta;  // flat: all in content
    // Elements of the parts (in content for a flat file).
    pugi::xml_node officeText, contentAutoStyles, officeStyles, metaRoot;
    // The element each object came from or was written to.
    NodeTable nodes;
    std::unordered_map<VsObjectId, pugi::xml_node> captions;  // table → its caption paragraph
    ParagraphTable paragraphs;
    // Paragraphs the reader made to anchor a table that stands first in its text: written
    // only once they hold more than tables.
    std::unordered_set<VsObjectId> synthetic;
    std::unordered_map<VsObjectId, FormatState> formats;
    // The texts outside the main text (Document::outside): the element of the text each of
    // their paragraphs belongs to (a note's body, a frame's text box, a page style's header or
    // footer), and, for each block read in one, the footnote or frame it is the text of (the
    // document: a header or footer). A block whose owner went, went with its owner's element.
    std::unordered_map<VsObjectId, pugi::xml_node> texts;
    std::unordered_map<VsObjectId, VsObjectId> ownerOf;
    std::unordered_set<VsObjectId> textOwners;  // the notes and frames whose text was read
    // The notes whose bodies show a user field, by the field's name: found when a value first
    // changes after the trees were read or saved (notesByFieldKnown), for the notes' texts to
    // follow their fields (followNoteFields).
    std::unordered_map<std::string, std::vector<std::pair<VsObjectId, pugi::xml_node>>> notesByField;
    bool notesByFieldKnown = false;
    // The automatic text styles of styles.xml, which its headers and footers name (properties →
    // style name, as loaded and as added); a flat file has one list of them, textStyles.
    std::map<CharProps, std::string> stylesTextStyles;
    pugi::xml_node stylesAutoStyles;
    // Document order of the block elements of the main text, for keeping their order: an
    // element as read stands where its text began in the part; one the writer put somewhere
    // takes the place of the element it went after (in placed); a new one is before all (-1).
    PlacedOrder placed;
    // id: the object the element stands for, when it is known (0 when not).
    double orderOf(pugi::xml_node n, VsObjectId id = 0) const {
        if (const double* order = placed.find(n.internal_object())) return *order;
        return static_cast<double>(id ? nodes.offsetOf(id, n) : n.offset_debug());
    }
    // The document's character properties as loaded or last saved (colours deleted since
    // change them in place).
    std::vector<CharProps> charProps;
    // Automatic text styles: properties → style name, as loaded and as added.
    std::map<CharProps, std::string> textStyles;
    std::map<std::string, std::string> styleNames;  // a format's name → its style:name
    std::string colorsSignature;
    std::vector<VarFmtState> varFmts;  // the document's variable formats in their order
    // The variable formats as they were read, once a save has changed varFmts (until then they
    // are varFmts): a user field declaration that differs now was written since (by a
    // command), and a master document linking the document takes it.
    std::vector<VarFmtState> readVarFmts;
    bool varFmtsSaved = false;
    const std::vector<VarFmtState>& varFmtsAsRead() const { return varFmtsSaved ? readVarFmts : varFmts; }
    // A master document: the names whose values it took from its chapters. They keep following
    // the chapters, also back to a value a chapter was read with.
    std::set<std::string> taken;
    // The document's revision when the trees were last brought in line with the model (read or
    // saved). While it is the same, nothing of the document changed since, and a save writes
    // the trees as they are without comparing each paragraph again.
    std::optional<uint64_t> inLineAt;
};

// Signatures of what the model holds, shared by the reader and the writer.
// Remembers a paragraph as it is now. What its variables show is not part of it: the formats
// are remembered on their own (varFmtStates), and a paragraph showing a format that changed
// counts as changed.
void remember(const Model& m, const Paragraph& p, ParagraphState& st);
// What changed since a paragraph was remembered, for every paragraph of a save: by index, the
// character properties and, by id, the variable formats that are not as they were.
struct Changes {
    std::vector<bool> styles;
    std::vector<bool> varFmts;
    bool anyStyle = false, anyVarFmt = false;
};
// Did the paragraph change since?
bool changedSince(const Model& m, const Paragraph& p, const ParagraphState& st,
                  const Changes& changes);
std::string colorsSignature(const Model& m, const Document& d);
std::vector<VarFmtState> varFmtStates(const Model& m, const Document& d);
// The formats of then that are not the same now (changed or gone), marked by id in *changed;
// true when there is one.
bool changedVarFmts(const Model& m, const std::vector<VarFmtState>& then,
                    std::vector<bool>* changed);
FormatState formatState(const Model& m, const Format& f);

// Colours: "#rrggbb" of a colour's CMYK percentages, and back.
std::string rgbOf(const Color& c);
void cmykOf(const std::string& rgb, int32_t cmyk[4]);
// The colour's name a document without a colour list gives a value.
std::string nameOfRgb(const std::string& rgb);

// The text of a note's body: its paragraphs' whole text (fields, spans, links and all), one
// line each; text:s, text:tab and text:line-break as the characters they stand for.
// With limits, as a reader takes it from a file: the spaces its text:s add are taken from
// spacesLeft, and the text is refused (std::nullopt, with why) past that or past kMaxDepth.
struct NoteTextLimits {
    uint64_t* spacesLeft = nullptr;
    std::string refusal;  // why the text was refused
};
std::optional<std::string> noteText(pugi::xml_node body, NoteTextLimits* limits);
std::string noteText(pugi::xml_node body);
// The same with the user fields of the names given showing those values.
std::string noteText(pugi::xml_node body, const std::unordered_map<std::string, std::string>& values);

// The text properties of a style the model holds (colour, font, size, weight, italic): the
// others of an automatic style are kept with its text (CharProps::extra).
bool isModelledTextProperty(const char* attribute);

// Links (xlink:href) are IRIs, relative ones mostly: decodeIri gives the path a link names
// ("Kapitel%201%20Einf%C3%BChrung.odt" is "Kapitel 1 Einführung.odt"; a "%" without two hex
// digits stays as it is), encodeIri the link of a path (what an IRI may not hold as it is, the
// blank among it, as "%XX"; letters beyond ASCII stay).
std::string decodeIri(const std::string& href);
std::string encodeIri(const std::string& path);
// Whether a link is an absolute IRI, one that begins with a scheme ("https:", "file:", "mailto:",
// "data:"): the others are relative references (a path, "../x.png", or "#x" in the file itself).
bool isAbsoluteIri(const std::string& link);
// The file a link names, from the folder of the document: none for an absolute IRI, a place in
// the file itself ("#x") or an entry of the package ("Pictures/...", "./Object 1"). A package's
// links are relative to the package as a folder ("../x.png" is beside it; a name it does not
// hold is taken from its folder all the same); what follows "#" or "?" is no part of the name,
// and "%20" in it is a blank.
std::optional<std::string> linkedFile(const Source& s, const std::string& href);

// Style names: display name ⇄ the encoded style:name ("Heading 1" ⇄ "Heading_20_1").
std::string encodeStyleName(const std::string& display);
std::string decodeStyleName(const std::string& name);

// Lengths: "2.5cm", "72pt", "1in" ... in metric (16.16 points); 0 when unreadable.
int32_t lengthMetric(const char* text);
std::string metricLength(int32_t metric);

// The built-in fields of a document and the system variable formats they stand for.
struct SystemField {
    const char* element;
    const char* format;
    const char* definition;
};
const std::vector<SystemField>& systemFields();

// Whether two element names are the same, compared here byte by byte: names are short and
// mostly differ early, and a call of strcmp costs more than the comparison.
inline bool sameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (!*a) return true;
    }
}

// An element of that name.
inline bool is(pugi::xml_node n, const char* name) {
    return n.type() == pugi::node_element && sameName(n.name(), name);
}

// The child elements of that name, in order: for a parent of many children (the text), where
// pugixml's own search by name costs a call of strcmp a child. The name is asked for first
// (text has none): a child's type only where the name is the one looked for.
inline std::vector<pugi::xml_node> childElements(pugi::xml_node parent, const char* name) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (sameName(c.name(), name) && c.type() == pugi::node_element) out.push_back(c);
    return out;
}

// f(node) for every node below root and root itself, in document order, without recursion: a
// part may nest deeply.
template <class F>
void forEachNode(pugi::xml_node root, F f) {
    for (pugi::xml_node n = root; n;) {
        f(n);
        if (pugi::xml_node c = n.first_child()) {
            n = c;
            continue;
        }
        while (n && n != root && !n.next_sibling()) n = n.parent();
        n = n && n != root ? n.next_sibling() : pugi::xml_node();
    }
}

// Whether an element is one of those that come before the content of its container: the
// declarations and forms before a text, the columns and heading rows before a table's rows.
bool leadsContent(pugi::xml_node n);
// The last of the elements that come before the content of a container.
pugi::xml_node startOf(pugi::xml_node container);

// Asks for the memory of a node and of what follows it, before it is read. The parser makes a
// node's children and attributes right after it, so that this is the next block's content too;
// reading a long text node after node, each first read would otherwise wait for memory.
inline void prefetchNodes(pugi::xml_node n) {
    prefetchLines(n.internal_object(), 16);
}

// The value of an attribute ("" when there is none), found by comparing names here: elements
// of the text have an attribute or two, and pugixml's search costs a call of strcmp for each.
inline const char* attributeValue(pugi::xml_node n, const char* name) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (sameName(a.name(), name)) return a.value();
    return "";
}

inline bool endsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The namespaces of the elements this host writes.
const char* const kNamespaces[][2] = {
    {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"xmlns:draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xmlns:xlink", "http://www.w3.org/1999/xlink"},
    {"xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
};

}  // namespace hostsim::odf
