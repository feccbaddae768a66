// Helpers of the LibreOffice checks, independent of hostsim's reader:
//   odf_tool summary FILE.fodt     the text of a flat document as LibreOffice wrote it, with its
//                                  user fields as «name=shown», references as ‹ref name›,
//                                  coloured runs as [#rrggbb ...]
//                                  and tables row by row
//   odf_tool master OUT.odm CHAPTER...   a master document linking the chapters (beside it)
//   odf_tool scenario IN OUT EXT BOOK   the scenario without its expectations, its .fodt paths
//                                  turned into EXT ones and its .hbook into BOOK
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// Prints OpenDocument text as plain lines, packs a master document that links chapters, or
// rewrites scenario JSON, with main picking one job per run. For the text, summary loads the XML
// and fills Styles; blocks then walks the body and hands each paragraph to paragraph, which joins
// the pieces inlineText collects. Styles holds node handles into the loaded document, not copies,
// so the document must outlive it. The other two jobs share no state with this one. Each job's
// result becomes the exit status: 0 when done, 2 for a failure it detects.
struct Styles {
    std::map<std::string, pugi::xml_node> text;
    void add(pugi::xml_node holder) {
        for (pugi::xml_node st : holder.children("style:style"))
            if (std::string(st.attribute("style:family").value()) == "text")
                text[st.attribute("style:name").value()] = st;
    }
    // The colour a text style gives, following its parents; "" none.
    std::string color(const std::string& name, int depth = 0) const {
        auto it = text.find(name);
        // An unknown or empty name ends the search, which is how a style without a parent stops.
        // The depth limit ends it when styles name each other as parents in a circle.
        if (it == text.end() || depth > 16) return "";
        std::string c = it->second.child("style:text-properties").attribute("fo:color").value();
        if (!c.empty()) return c;
        return color(it->second.attribute("style:parent-style-name").value(), depth + 1);
    }
};

// A stretch of text under one colour; color is empty when no enclosing span sets one.
struct Piece {
    std::string text, color;
};

// Walks the children depth first and appends to out in reading order; color is what the enclosing
// spans give.
void inlineText(const Styles& styles, pugi::xml_node n, const std::string& color,
                std::vector<Piece>& out) {
    for (pugi::xml_node c : n.children()) {
        if (c.type() == pugi::node_pcdata) {
            out.push_back({c.value(), color});
            continue;
        }
        std::string name = c.name();
        if (name == "text:span") {
            // A span whose style sets no colour keeps the one around it, so nested spans inherit.
            std::string own = styles.color(c.attribute("text:style-name").value());
            inlineText(styles, c, own.empty() ? color : own, out);
        } else if (name == "text:s") {
            // One element stands for a run of spaces, and a missing count means one: text:c="3"
            // gives three spaces.
            int count = c.attribute("text:c") ? c.attribute("text:c").as_int() : 1;
            out.push_back({std::string(count, ' '), color});
        } else if (name == "text:tab") {
            out.push_back({"\t", color});
        } else if (name == "text:user-field-get") {
            out.push_back({std::string("«") + c.attribute("text:name").value() + "=" +
                               c.text().get() + "»",
                           color});
        } else if (name == "text:bookmark-ref" || name == "text:reference-ref") {
            // What a reference shows is the reader's to work out: its target is the check.
            out.push_back({std::string("‹ref ") + c.attribute("text:ref-name").value() + "›", color});
        } else if (name == "text:note" || name == "office:annotation") {
            // The note's own text is not descended into, so it can't mix with the paragraph's.
            out.push_back({"[note]", color});
        } else if (name == "draw:frame") {
            out.push_back({"[frame]", color});
        } else {
            // Elements not named above, such as links, add no mark of their own, but the text
            // inside them still counts.
            inlineText(styles, c, color, out);
        }
    }
}

// Brackets open and close only where the colour changes, so neighbouring pieces of one colour
// share a pair: "a" plain, "b" and "c" both #ff0000, "d" plain gives "a[#ff0000 bc]d".
std::string paragraph(const Styles& styles, pugi::xml_node p) {
    std::vector<Piece> pieces;
    inlineText(styles, p, "", pieces);
    std::string out, open;
    for (const Piece& piece : pieces) {
        if (piece.color != open) {
            if (!open.empty()) out += "]";
            if (!piece.color.empty()) out += "[" + piece.color + " ";
            open = piece.color;
        }
        out += piece.text;
    }
    // A colour that lasts to the paragraph's end still needs its closing bracket.
    if (!open.empty()) out += "]";
    return out;
}

void blocks(const Styles& styles, pugi::xml_node parent, const std::string& indent) {
    for (pugi::xml_node n : parent.children()) {
        std::string name = n.name();
        if (name == "text:p" || name == "text:h") {
            std::cout << indent << paragraph(styles, n) << "\n";
        } else if (name == "table:table") {
            std::cout << indent << "table " << n.attribute("table:name").value() << "\n";
            // The paths reach rows directly under the table or one grouping level down, so rows of
            // a table nested in a cell are not taken for this table's.
            pugi::xpath_node_set rows = n.select_nodes(
                "./table:table-header-rows/table:table-row | ./table:table-row | "
                "./table:table-rows/table:table-row");
            for (const pugi::xpath_node& r : rows) {
                std::string line = indent + "  |";
                // Cells covered by a merged neighbour have another element name and print nothing,
                // so a row with merged cells shows fewer columns.
                for (pugi::xml_node cell : r.node().children("table:table-cell")) {
                    std::string text;
                    for (pugi::xml_node cp : cell.children("text:p"))
                        text += (text.empty() ? "" : " / ") + paragraph(styles, cp);
                    line += " " + text + " |";
                }
                std::cout << line << "\n";
            }
        } else if (name == "text:section" || name == "text:list" || name == "text:list-item") {
            // Containers print nothing themselves; their content keeps the same indent.
            blocks(styles, n, indent);
        }
    }
}

int summary(const char* path) {
    pugi::xml_document doc;
    if (!doc.load_file(path)) {
        std::cerr << path << ": cannot be read as XML\n";
        return 2;
    }
    pugi::xml_node root = doc.document_element();
    Styles styles;
    styles.add(root.child("office:styles"));
    // Added second, so an automatic style replaces a common one of the same name.
    styles.add(root.child("office:automatic-styles"));
    // A missing element yields a null node whose children are null too, so one test covers the
    // whole chain.
    pugi::xml_node text = root.child("office:body").child("office:text");
    if (!text) {
        std::cerr << path << ": no text body\n";
        return 2;
    }
    blocks(styles, text, "");
    return 0;
}

int master(const char* out, int count, char** chapters) {
    std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\"><office:body>"
        "<office:text>";
    for (int i = 0; i < count; ++i) {
        std::string c = chapters[i];
        // Relative links in content.xml start inside the package, so "../" steps out to the folder
        // holding the master document.
        content += "<text:section text:name=\"" + c + "\" text:protected=\"true\">"
                   "<text:section-source xlink:href=\"../" + c +
                   "\" xlink:type=\"simple\" text:filter-name=\"writer8\"/><text:p/></text:section>";
    }
    content += "</office:text></office:body></office:document-content>\n";
    const std::string mime = "application/vnd.oasis.opendocument.text-master";
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
        "manifest:version=\"1.3\" manifest:media-type=\"" + mime +
        "\"/><manifest:file-entry manifest:full-path=\"content.xml\" "
        "manifest:media-type=\"text/xml\"/></manifest:manifest>\n";
    int error = 0;
    zip_t* z = zip_open(out, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) {
        std::cerr << out << ": cannot be written\n";
        return 2;
    }
    // OpenDocument wants mimetype as the first entry and uncompressed, so this order matters.
    const std::pair<const char*, const std::string*> entries[] = {
        {"mimetype", &mime}, {"META-INF/manifest.xml", &manifest}, {"content.xml", &content}};
    for (auto& [name, data] : entries) {
        // The 0 leaves the buffer with the caller: libzip reads it only at zip_close, so the three
        // strings must live until then.
        zip_source_t* s = zip_source_buffer(z, data->data(), data->size(), 0);
        zip_int64_t i = zip_file_add(z, name, s, ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            // A source belongs to the archive only once it has been added; after a failed add it
            // must be freed here.
            zip_source_free(s);
            zip_discard(z);
            return 2;
        }
        if (std::strcmp(name, "mimetype") == 0)
            zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    // The file is written here, so write errors show up only in this result.
    return zip_close(z) == 0 ? 0 : 2;
}

// Visits values at every depth and leaves object keys alone.
void rename(nlohmann::ordered_json& j, const std::string& ext, const std::string& book) {
    if (j.is_string()) {
        std::string v = j.get<std::string>();
        auto swap = [&](const std::string& from, const std::string& to) {
            // The ending must follow at least one character: with ext ".odt", "a.fodt" becomes
            // "a.odt", while a bare ".fodt" stays.
            if (v.size() > from.size() && v.compare(v.size() - from.size(), from.size(), from) == 0)
                v = v.substr(0, v.size() - from.size()) + to;
        };
        swap(".fodt", ext);
        swap(".hbook", book);
        j = v;
    }
    if (j.is_structured())
        for (auto& child : j) rename(child, ext, book);
}

int scenario(const char* in, const char* out, const std::string& ext, const std::string& book) {
    std::ifstream file(in);
    // With exceptions off, an unreadable or malformed input comes back as a discarded value,
    // tested next. The ordered type keeps the keys in their input order.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(file, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        std::cerr << in << ": not a scenario\n";
        return 2;
    }
    j.erase("expect");
    j.erase("description");
    rename(j, ext, book);
    // The temporary stream closes at the end of this statement, which flushes the file.
    std::ofstream(out) << j.dump(2) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A command with the wrong number of arguments matches no branch and falls through to the
    // usage text.
    if (argc == 3 && std::strcmp(argv[1], "summary") == 0) return summary(argv[2]);
    // Chapters start at the fourth argument, so argc 5 means two of them.
    if (argc >= 4 && std::strcmp(argv[1], "master") == 0) return master(argv[2], argc - 3, argv + 3);
    if (argc == 6 && std::strcmp(argv[1], "scenario") == 0)
        return scenario(argv[2], argv[3], argv[4], argv[5]);
    std::cerr << "usage: odf_tool summary FILE.fodt | master OUT.odm CHAPTER... | scenario IN OUT EXT BOOK\n";
    return 2;
}
