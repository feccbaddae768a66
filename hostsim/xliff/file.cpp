// XLIFF 1.2 files: written from a list's units, and read back, checked as a whole first.
//
// pugixml parses the structure; it is lenient where XML is not (it keeps an unknown entity
// reference as text, takes several root elements, does not look at duplicate attributes or at
// characters XML forbids), so the reader parses without expanding references and checks and
// expands every text and attribute itself: a file either is XML and XLIFF 1.2, or it is refused
// at the place of its first fault.
#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <sstream>
#include <utility>

#include "hostsim/xliff/view_map.h"
#include "hostsim/xliff/xliff.h"

namespace hostsim::xliff {

struct ParsedFile::Storage {
    pugi::xml_document doc;
    std::deque<std::string> texts;  // a deque: a text keeps its place as others come
};

ParsedFile::ParsedFile() = default;
ParsedFile::~ParsedFile() = default;
ParsedFile::ParsedFile(ParsedFile&&) noexcept = default;
ParsedFile& ParsedFile::operator=(ParsedFile&&) noexcept = default;

// ---- writing ----

std::string exportText(const ListUnits& list, const FileHeader& header) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("xliff");
    root.append_attribute("version") = "1.2";
    root.append_attribute("xmlns") = std::string(kNamespace).c_str();
    pugi::xml_node file = root.append_child("file");
    file.append_attribute("original") = header.original.c_str();
    file.append_attribute("source-language") = header.sourceLanguage.c_str();
    file.append_attribute("target-language") = header.targetLanguage.c_str();
    file.append_attribute("datatype") = "plaintext";
    pugi::xml_node body = file.append_child("body");
    for (const ListRow& r : list.rows) {
        pugi::xml_node unit = body.append_child("trans-unit");
        unit.append_attribute("id") = r.id.c_str();
        unit.append_attribute("resname") = r.name.c_str();
        // Blanks at either end of a text count in a list, so the tools must keep them.
        unit.append_attribute("xml:space") = "preserve";
        unit.append_child("source").text() = r.english.c_str();
        pugi::xml_node target = unit.append_child("target");
        // Any language text is a translation, the English one again too ("OK" is "OK" in German);
        // an empty cell is a row not translated yet.
        bool translated = !r.target.empty();
        target.append_attribute("state") = translated ? "translated" : "needs-translation";
        target.text() = (translated ? r.target : r.english).c_str();
        if (!r.comment.empty()) unit.append_child("note").text() = r.comment.c_str();
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// ---- reading ----

namespace {

// A fault at a byte offset of the file.
struct Fault {
    size_t offset;
    std::string what;
};

// Where a node starts: pugixml answers where its name starts, after "<" or "<?".
size_t offsetOf(const pugi::xml_node& n) {
    ptrdiff_t o = n.offset_debug();
    ptrdiff_t opening = n.type() == pugi::node_element       ? 1
                        : n.type() == pugi::node_declaration ? 2
                        : n.type() == pugi::node_pi          ? 2
                                                             : 0;
    return o < opening ? 0 : static_cast<size_t>(o - opening);
}

bool isXmlChar(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xd7ff) ||
           (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}

// The length of the well-formed UTF-8 sequence at bytes[i] and its character; 0 when it is not
// one (overlong forms, surrogates and values past U+10FFFF included).
size_t utf8At(std::string_view bytes, size_t i, char32_t* out) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > bytes.size()) return 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
        if ((cc >> 6) != 2) return 0;
        cp = (cp << 6) | (cc & 0x3f);
    }
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0;
    *out = cp;
    return len;
}

// Does the 8-byte word hold only printable ASCII (0x20 to 0x7F)?
bool printableAscii(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    // A byte below 0x20 borrows into its high bit when 0x20 is taken from it (a byte that is
    // 0x80 or more has that bit already, and stops the borrow from going further).
    return ((w | (w - kOnes * 0x20)) & kHighs) == 0;
}

// Every byte of the file: UTF-8, and characters XML allows.
std::optional<Fault> checkCharacters(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // Most of a file, eight bytes at a time.
        uint64_t word;
        if (i + 8 <= bytes.size() && (std::memcpy(&word, bytes.data() + i, 8), printableAscii(word))) {
            i += 8;
            continue;
        }
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20 && b < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        size_t len = utf8At(bytes, i, &c);
        if (len == 0) return Fault{i, "not UTF-8"};
        if (!isXmlChar(c)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "the character U+%04X is not allowed in XML",
                          static_cast<unsigned>(c));
            return Fault{i, buf};
        }
        i += len;
    }
    return std::nullopt;
}

// The text with its references expanded (&amp; &lt; &gt; &quot; &apos; &#N; &#xH;); false with
// *what for a reference XML does not define or a character it does not allow.
bool expand(std::string_view raw, std::string* out, std::string* what) {
    if (raw.find('&') == std::string_view::npos) {
        out->assign(raw);
        return true;
    }
    out->clear();
    out->reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            *out += raw[i];
            continue;
        }
        size_t end = raw.find(';', i);
        if (end == std::string_view::npos || end - i > 12) {
            *what = "a '&' that starts no reference (write &amp;)";
            return false;
        }
        std::string_view name = raw.substr(i + 1, end - i - 1);
        i = end;
        static const std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                  [&](const auto& e) { return e.first == name; });
        if (named != std::end(kNamed)) {
            *out += named->second;
            continue;
        }
        bool hex = name.size() > 2 && name[0] == '#' && name[1] == 'x';
        std::string_view digits = name.substr(hex ? 2 : 1);
        bool number = !name.empty() && name[0] == '#' && !digits.empty() &&
                      std::all_of(digits.begin(), digits.end(), [&](char c) {
                          return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                     : (c >= '0' && c <= '9');
                      });
        if (!number) {
            *what = "the reference &" + std::string(name) + "; is not defined in XLIFF";
            return false;
        }
        unsigned long value = std::stoul(std::string(digits), nullptr, hex ? 16 : 10);
        if (!isXmlChar(static_cast<char32_t>(value))) {
            *what = "the reference &" + std::string(name) + "; is to a character XML does not allow";
            return false;
        }
        *out += encodeUtf8(static_cast<char32_t>(value));
    }
    return true;
}

// The namespace of an element or attribute name ("" none), from the declarations in scope.
struct Scope {
    std::vector<std::pair<std::string, std::string>> bindings;  // prefix, namespace
    const std::string& lookup(std::string_view prefix) const {
        static const std::string none;
        for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
            if (it->first == prefix) return it->second;
        return none;
    }
};

std::string_view prefixOf(std::string_view qname) {
    size_t colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}
std::string_view localOf(std::string_view qname) {
    size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// The reader proper: the checked tree, then the XLIFF elements in it.
class Reader {
  public:
    Reader(std::string_view bytes, ParsedFile::Storage* storage)
        : bytes_(bytes), storage_(storage), doc_(storage->doc) {}

    std::optional<Fault> read(ParsedFile* file) {
        if (auto f = checkCharacters(bytes_)) return f;
        size_t start = bytes_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
        // Blanks are text too: a cell may be a blank, and a blank may stand between two <g>s.
        unsigned flags = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_declaration |
                         pugi::parse_ws_pcdata;
        pugi::xml_parse_result r = doc_.load_buffer(bytes_.data() + start, bytes_.size() - start,
                                                    flags, pugi::encoding_utf8);
        base_ = start;
        if (!r) return Fault{start + static_cast<size_t>(r.offset),
                             std::string("not well-formed XML: ") + r.description()};
        if (auto f = checkTree()) return f;
        // About a unit to every 150 bytes of a file that is mostly units.
        ids_.reserve(bytes_.size() / 150);
        file->units.reserve(bytes_.size() / 150);
        return readXliff(file);
    }

  private:
    Fault at(const pugi::xml_node& n, std::string what) const {
        return Fault{base_ + offsetOf(n), std::move(what)};
    }

    // Every element, attribute and text of the document, without recursion: one root element,
    // no text outside it, no attribute twice, every reference defined, the encoding UTF-8.
    std::optional<Fault> checkTree() {
        int roots = 0;
        for (pugi::xml_node n : doc_.children()) {
            if (n.type() == pugi::node_element) ++roots;
            bool blank = std::string_view(n.value()).find_first_not_of(" \t\r\n") ==
                         std::string_view::npos;
            if ((n.type() == pugi::node_pcdata && !blank) || n.type() == pugi::node_cdata)
                return at(n, "text outside the root element");
            if (n.type() == pugi::node_element && roots > 1)
                return at(n, "a second root element");
            if (n.type() == pugi::node_declaration) {
                std::string enc = n.attribute("encoding").value();
                std::transform(enc.begin(), enc.end(), enc.begin(), ::tolower);
                if (!enc.empty() && enc != "utf-8" && enc != "utf8")
                    return at(n, "the file says it is in " + std::string(n.attribute("encoding").value()) +
                                     "; it is read as UTF-8 only");
            }
        }
        if (roots == 0) return Fault{base_, "no root element"};
        // The root, then every node inside it in document order (pugixml walks the tree).
        NodeCheck check(*this, bytes_.find('&') != std::string_view::npos);
        pugi::xml_node root = doc_.document_element();
        if (check.for_each(root)) root.traverse(check);
        return check.fault;
    }

    // A node's own faults: a reference XML does not define, an attribute twice.
    class NodeCheck : public pugi::xml_tree_walker {
      public:
        // references: whether the file holds a '&' at all (most do not: nothing to expand).
        NodeCheck(const Reader& reader, bool references) : reader_(reader), references_(references) {}
        std::optional<Fault> fault;

        // False, with the fault, stops the walk.
        bool for_each(pugi::xml_node& n) override {
            pugi::xml_node_type type = n.type();
            if (references_ && type == pugi::node_pcdata && std::strchr(n.value(), '&') &&
                !expand(n.value(), &scratch_, &what_))
                return fault = reader_.at(n, what_), false;
            if (type != pugi::node_element) return true;
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                if (references_ && std::strchr(a.value(), '&') && !expand(a.value(), &scratch_, &what_))
                    return fault = reader_.at(n, what_ + " (attribute " + a.name() + ")"), false;
                for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
                    if (std::strcmp(a.name(), b.name()) == 0)
                        return fault = reader_.at(n, std::string("the attribute ") + a.name() + " twice"),
                               false;
            }
            return true;
        }

      private:
        const Reader& reader_;
        bool references_;
        std::string scratch_, what_;
    };

    std::string attr(const pugi::xml_node& n, const char* name) const {
        std::string out, what;
        expand(n.attribute(name).value(), &out, &what);
        return out;
    }

    // The namespaces declared on an element, entered into the scope; answers how many.
    size_t enter(const pugi::xml_node& n) {
        size_t count = 0;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            if (isDeclaration(a.name())) {
                std::string_view name = a.name();
                scope_.bindings.emplace_back(name.size() == 5 ? "" : std::string(name.substr(6)),
                                             attr(n, a.name()));
                ++count;
            }
        return count;
    }
    // "xmlns" or "xmlns:PREFIX".
    static bool isDeclaration(const char* name) {
        return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == 0 || name[5] == ':');
    }

    // The local name of an element in the XLIFF namespace; "" for any other node.
    std::string_view xliffName(const pugi::xml_node& n) const {
        if (n.type() != pugi::node_element) return {};
        std::string_view name = n.name();
        return scope_.lookup(prefixOf(name)) == kNamespace ? localOf(name) : std::string_view();
    }

    // An attribute's value as a view: the file's own characters when it refers to nothing (as
    // nearly always), else its expansion, kept in the storage.
    std::string_view valueOf(const pugi::xml_attribute& a) {
        const char* value = a.value();
        size_t length = std::strcspn(value, "&");
        if (value[length] == 0) return {value, length};
        std::string& expanded = storage_->texts.emplace_back();
        std::string what;
        expand(value, &expanded, &what);
        return expanded;
    }
    void leave(size_t count) { scope_.bindings.resize(scope_.bindings.size() - count); }

    bool isXliff(const pugi::xml_node& n, std::string_view local) const {
        return xliffName(n) == local && !local.empty();
    }

    std::optional<Fault> readXliff(ParsedFile* file) {
        pugi::xml_node root = doc_.document_element();
        size_t declared = enter(root);
        std::string ns = scope_.lookup(prefixOf(root.name()));
        std::string version = attr(root, "version");
        if (localOf(root.name()) != "xliff")
            return at(root, "not XLIFF: the root element is <" + std::string(root.name()) + ">");
        if (ns != kNamespace || version != "1.2") {
            std::string said = ns == kNamespace ? "version " + version
                               : ns.empty()        ? "without a namespace"
                               : version.empty()   ? "in the namespace " + ns
                                                   : "version " + version + " in the namespace " + ns;
            return at(root, "XLIFF " + said + ": this reads XLIFF 1.2 (" + std::string(kNamespace) +
                                ")");
        }
        pugi::xml_node fileNode;
        for (pugi::xml_node c : root.children()) {
            size_t inner = enter(c);
            bool isFile = isXliff(c, "file");
            leave(inner);
            if (!isFile) continue;
            if (fileNode) return at(c, "a second <file>: one list a file");
            fileNode = c;
        }
        if (!fileNode) return at(root, "no <file> element");
        size_t inFile = enter(fileNode);
        file->fileOffset = base_ + offsetOf(fileNode);
        file->header.original = attr(fileNode, "original");
        file->header.sourceLanguage = attr(fileNode, "source-language");
        file->header.targetLanguage = attr(fileNode, "target-language");
        if (file->header.sourceLanguage.empty())
            return at(fileNode, "the <file> has no source-language");
        if (file->header.targetLanguage.empty())
            return at(fileNode, "the <file> has no target-language");
        pugi::xml_node body;
        for (pugi::xml_node c : fileNode.children()) {
            size_t inner = enter(c);
            if (isXliff(c, "body")) body = c;
            leave(inner);
        }
        if (!body) return at(fileNode, "the <file> has no <body>");
        size_t inBody = enter(body);
        auto f = readUnits(body, file, 0);
        leave(inBody);
        leave(inFile);
        leave(declared);
        return f;
    }

    // The units of a body or group, groups within groups to a depth of 64.
    std::optional<Fault> readUnits(const pugi::xml_node& parent, ParsedFile* file, int depth) {
        if (depth > 64) return at(parent, "groups nested more than 64 deep");
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            size_t inner = enter(c);
            std::string_view name = xliffName(c);
            std::optional<Fault> f;
            if (name == "group")
                f = readUnits(c, file, depth + 1);
            else if (name == "trans-unit")
                f = readUnit(c, file);
            leave(inner);
            if (f) return f;
        }
        return std::nullopt;
    }

    std::optional<Fault> readUnit(const pugi::xml_node& n, ParsedFile* file) {
        Unit u;
        u.offset = base_ + offsetOf(n);
        pugi::xml_attribute id = n.attribute("id");
        if (!id) return at(n, "a <trans-unit> without an id");
        u.id = valueOf(id);
        auto [first, fresh] = ids_.emplace(u.id, u.offset);
        if (!fresh)
            return at(n, "the id \"" + std::string(u.id) + "\" again (first at " +
                             lineColumn(bytes_, *first) + "); ids are unique in a file");
        bool hasSource = false;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            size_t inner = enter(c);
            std::string_view name = xliffName(c);
            bool isSource = name == "source", isTarget = name == "target";
            std::optional<Fault> f;
            if ((isSource && hasSource) || (isTarget && u.target))
                f = at(c, std::string("a second <") + (isSource ? "source" : "target") +
                              "> in the unit \"" + std::string(u.id) + "\"");
            else if (isSource)
                hasSource = true, f = textOf(c, &u.source);
            else if (isTarget) {
                u.target.emplace();
                if (pugi::xml_attribute state = c.attribute("state")) u.state = valueOf(state);
                f = textOf(c, &*u.target);
            }
            leave(inner);
            if (f) return f;
        }
        if (!hasSource) return at(n, "the unit \"" + std::string(u.id) + "\" has no <source>");
        file->units.push_back(u);
        return std::nullopt;
    }

    // The text of a source or target as a view: the characters of its one text node when that
    // is all it holds and it refers to nothing (as nearly always), else the text put together
    // in the storage.
    std::optional<Fault> textOf(const pugi::xml_node& n, std::string_view* out) {
        pugi::xml_node only = n.first_child();
        if (!only) {
            *out = {};
            return std::nullopt;
        }
        if (only.type() == pugi::node_pcdata && !only.next_sibling()) {
            const char* value = only.value();
            size_t length = std::strcspn(value, "&");
            if (value[length] == 0) {
                *out = {value, length};
                return std::nullopt;
            }
        }
        std::string& text = storage_->texts.emplace_back();
        std::optional<Fault> f = appendText(n, &text, 0);
        *out = text;
        return f;
    }

    // The characters of a source or target, through the <g> and <mrk> elements that only mark
    // text up; an inline code (a placeholder, a tag of the original) has no place in a list's
    // cell.
    std::optional<Fault> appendText(const pugi::xml_node& n, std::string* out, int depth) {
        if (depth > 64) return at(n, "inline elements nested more than 64 deep");
        std::string piece, what;
        for (pugi::xml_node c : n.children()) {
            if (c.type() == pugi::node_pcdata) {
                if (!std::strchr(c.value(), '&')) {
                    *out += c.value();
                    continue;
                }
                expand(c.value(), &piece, &what);
                *out += piece;
            } else if (c.type() == pugi::node_cdata) {
                *out += c.value();
            } else if (c.type() == pugi::node_element) {
                size_t inner = enter(c);
                bool markup = isXliff(c, "g") || isXliff(c, "mrk");
                std::optional<Fault> f =
                    markup ? appendText(c, out, depth + 1)
                           : at(c, "the inline element <" + std::string(c.name()) +
                                       ">: a list's cell holds plain text only");
                leave(inner);
                if (f) return f;
            }
        }
        return std::nullopt;
    }

    std::string_view bytes_;
    ParsedFile::Storage* storage_;
    pugi::xml_document& doc_;
    size_t base_ = 0;
    Scope scope_;
    ViewMap<size_t> ids_;  // each unit's id, and the offset of its element
};

}  // namespace

std::string lineColumn(std::string_view bytes, size_t offset) {
    offset = std::min(offset, bytes.size());
    size_t line = 1, column = 1;
    size_t i = bytes.substr(0, 3) == "\xEF\xBB\xBF" && offset >= 3 ? 3 : 0;
    for (; i < offset; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xc0) != 0x80) {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

bool parseFile(std::string_view bytes, ParsedFile* file, std::string* error) {
    ParsedFile parsed;
    parsed.storage = std::make_unique<ParsedFile::Storage>();
    Reader reader(bytes, parsed.storage.get());
    if (auto f = reader.read(&parsed)) {
        *error = lineColumn(bytes, f->offset) + ": " + f->what;
        return false;
    }
    *file = std::move(parsed);
    return true;
}

}  // namespace hostsim::xliff
