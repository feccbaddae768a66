// The OpenDocument reader: any bytes, as a flat file, a package and a master document, either
// load or give one error. What loads is written back unchanged (the same bytes: nothing changed),
// a package also with its content.xml changed, written into the other form and read again.
//
// The same input is also read as a program that builds the text of a well-formed document in a
// valid package (buildText): raw bytes seldom get past the XML parser and the zip archive, and
// never to thousands of nested elements or a million repeated ones, which is where the reader's
// bounds of depth and memory stand.
#include <string>
#include <vector>

#include "hostsim/io/files.h"
#include "hostsim/io/odf/odf.h"
#include "hostsim/io/odf/package.h"
#include "hostsim/io/odf/source.h"
#include "hostsim/model/model.h"

namespace {

// A refusal to write what would not open again is an answer; any other failure to write a
// document that was read is a fault.
bool refusedAsTooLarge(const std::string& error) {
    return error.find("more than hostsim opens again") != std::string::npos;
}

void roundTrip(const std::string& bytes, const std::string& path, const std::string& other) {
    hostsim::Model model;
    hostsim::odf::SourcePtr source;
    std::string error;
    VsObjectId id = hostsim::odf::loadBytes(model, bytes, path, &source, &error);
    if (!id) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return;
    }
    (void)hostsim::showObject(model, id);
    std::string same;
    if (!hostsim::odf::serialize(model, id, source.get(), path, &same, &error)) {
        if (!model.book(id)) __builtin_trap();  // a document can always be written back
        return;
    }
    if (same != bytes) __builtin_trap();  // an unchanged file is written back as it was read
    // A package with its content.xml changed: written, or refused as the writer says why; what
    // is written opens again.
    if (!source->flat) {
        auto content = source->package.read("content.xml", &error);
        std::string rewritten;
        if (!content) __builtin_trap();  // it was read once already
        if (hostsim::odf::writePackage(&source->package, {{"content.xml", *content + " "}}, &rewritten, &error)) {
            hostsim::Model again;
            if (!hostsim::odf::loadBytes(again, rewritten, path, nullptr, &error)) __builtin_trap();
        } else if (error.empty()) {
            __builtin_trap();
        }
    }
    if (model.book(id)) return;
    std::string converted;
    if (!hostsim::odf::serialize(model, id, nullptr, other, &converted, &error)) {
        if (refusedAsTooLarge(error)) return;
        __builtin_trap();
    }
    hostsim::Model again;
    if (!hostsim::odf::loadBytes(again, converted, other, nullptr, &error)) __builtin_trap();
}

// Elements the text nests: what opens one (and what closes it again).
struct Nest {
    const char* open;
    const char* close;
};
const Nest kNests[] = {
    {"<text:section>", "</text:section>"},
    {"<text:list><text:list-item>", "</text:list-item></text:list>"},
    {"<text:p>", "</text:p>"},
    {"<text:span>", "</text:span>"},
    {"<text:note><text:note-body>", "</text:note-body></text:note>"},
    {"<table:table><table:table-row><table:table-cell>", "</table:table-cell></table:table-row></table:table>"},
    {"<table:table-rows>", "</table:table-rows>"},
    {"<table:table-columns>", "</table:table-columns>"},
    {"<table:table-header-rows>", "</table:table-header-rows>"},
    {"<text:a xlink:href=\"x\">", "</text:a>"},
    {"<text:bookmark-ref text:ref-name=\"r\">", "</text:bookmark-ref>"},
};
constexpr size_t kMaxBuilt = 1u << 20;

// The text of a document from the input, one instruction a byte (some take the next bytes):
// open or close an element, text, spaces, a character reference, an empty paragraph, a field,
// or the last element closed repeated up to 65,025 times (as long as the text stays within
// kMaxBuilt).
std::string buildText(const uint8_t* data, size_t size) {
    std::string out;
    std::vector<size_t> opened;  // where each open element began, and which
    std::vector<const Nest*> nests;
    size_t lastStart = 0, lastEnd = 0;
    size_t i = 0;
    auto next = [&]() -> unsigned { return i < size ? data[i++] : 0; };
    constexpr unsigned kKinds = sizeof kNests / sizeof kNests[0];
    while (i < size && out.size() < kMaxBuilt) {
        unsigned op = next();
        if (op < kKinds) {
            opened.push_back(out.size());
            nests.push_back(&kNests[op]);
            out += kNests[op].open;
            continue;
        }
        switch (op % 8) {
            case 0:  // close
                if (nests.empty()) break;
                out += nests.back()->close;
                lastStart = opened.back();
                lastEnd = out.size();
                opened.pop_back();
                nests.pop_back();
                break;
            case 1:  // text
                out.append(1 + next() % 32, static_cast<char>('a' + op % 26));
                break;
            case 2: {  // spaces
                unsigned c = next() << 8;
                c |= next();
                out += "<text:s text:c=\"" + std::to_string(c + 1) + "\"/>";
                break;
            }
            case 3: {  // a character reference
                unsigned v = next() << 16;
                v |= next() << 8;
                v |= next();
                out += "&#" + std::to_string(v) + ";";
                break;
            }
            case 4:
                out += "<text:p/>";
                break;
            case 5:
                out += "<text:user-field-get text:name=\"V\">v</text:user-field-get>";
                break;
            case 6: {  // repeat the last element closed
                size_t times = static_cast<size_t>(next() + 1) * (next() + 1);
                size_t len = lastEnd - lastStart;
                if (len == 0 || lastEnd > out.size()) break;
                std::string piece = out.substr(lastStart, len);
                for (size_t k = 0; k < times && out.size() + len <= kMaxBuilt; ++k) out += piece;
                break;
            }
            default:
                out += "<text:tab/>";
                break;
        }
    }
    while (!nests.empty()) {
        out += nests.back()->close;
        nests.pop_back();
    }
    return out;
}

const char* const kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
const char* const kDecls =
    "<text:user-field-decls><text:user-field-decl office:value-type=\"string\" "
    "office:string-value=\"v\" text:name=\"V\"/></text:user-field-decls>";

void builtDocuments(const uint8_t* data, size_t size) {
    std::string text = kDecls + buildText(data, size);
    std::string flat = std::string("<office:document") + kNamespaces +
                       " office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body>"
                       "<office:text>" + text + "</office:text></office:body></office:document>";
    roundTrip(flat, "/nonexistent/built.fodt", "/nonexistent/built.odt");
    std::string content = std::string("<office:document-content") + kNamespaces +
                          "><office:body><office:text>" + text +
                          "</office:text></office:body></office:document-content>";
    std::string package, error;
    if (!hostsim::odf::writePackage(
            nullptr, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", content}},
            &package, &error))
        __builtin_trap();
    roundTrip(package, "/nonexistent/built.odt", "/nonexistent/built.fodt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    roundTrip(bytes, "/nonexistent/fuzz.fodt", "/nonexistent/fuzz.odt");
    roundTrip(bytes, "/nonexistent/fuzz.odt", "/nonexistent/fuzz.fodt");
    roundTrip(bytes, "/nonexistent/fuzz.odm", "/nonexistent/fuzz.odt");
    builtDocuments(data, size);
    return 0;
}
