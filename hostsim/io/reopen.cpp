// Opening a saved file again and comparing it with the model it was saved from.
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "hostsim/io/files.h"
#include "hostsim/io/odf/odf.h"
#include "hostsim/io/system_path.h"

namespace hostsim {
namespace {

using ojson = nlohmann::ordered_json;

bool odfForm(const std::string& target) {
#if HOSTSIM_ODF
    return odf::isOdfPath(target);
#else
    (void)target;
    return false;
#endif
}

// What the OpenDocument form keeps of a table otherwise than the model: its title is a caption
// paragraph of the style "Table" (so that is the title's format when read).
void tableAsHeld(ojson& t) {
    if (t.contains("title") && t["title"].is_object()) {
        ojson& title = t["title"];
        title.erase("format");
        if (!title.contains("content"))
            title = "";
        else if (title["content"].size() == 1 && title["content"][0].is_string())
            title = title["content"][0];
    }
}

// Takes out every "props" key (the codes the host only keeps have no place in OpenDocument) and
// puts each table as the form holds it.
void asHeld(ojson& j) {
    if (j.is_object()) {
        j.erase("props");
        if (j.contains("table") && j["table"].is_object()) tableAsHeld(j["table"]);
    }
    if (j.is_structured())
        for (auto& v : j) asHeld(v);
}

// A master document's chapters are the files its links name, the whole path of each. A copy
// saved into another folder links the chapter at the same place beside it where there is one (a
// chapter saved with it), else the chapter beside the book it was saved from: so in the model it
// was saved from (saved), a chapter is the file beside the target where that exists, else the one
// it resolves to; in the model opened again, the one it resolves to.
ojson chaptersMeant(const Model& model, const Book& b, const std::string& target, bool saved) {
    namespace fs = std::filesystem;
    auto whole = [](const fs::path& p) {
        std::error_code ec;
        fs::path a = fs::absolute(p, ec);
        return genericUtf8Path((ec ? p : a).lexically_normal());
    };
    fs::path folder = pathOf(target).parent_path();
    ojson out = ojson::array();
    for (VsObjectId cid : b.components) {
        const Component* c = model.get<Component>(cid, Kind::Component);
        if (!c) continue;
        std::error_code ec;
        fs::path beside = folder / pathOf(c->path);
        if (saved && fs::is_regular_file(systemPath(utf8Path(beside)), ec))
            out.push_back(whole(beside));
        else
            out.push_back(whole(pathOf(c->resolved)));
    }
    return out;
}

// A document names the files it refers to (linked images and sections) from its folder, and a
// copy saved into another folder names the same files from there: each is compared as the whole
// path of the file it is, from the folder given (of the file the model was read from, or of the
// copy opened again). A frame is named after its linked image.
void filesAsWhole(ojson& j, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    if (!j.contains("files")) return;
    std::set<std::string> images;
    auto whole = [&](const std::string& path) {
        std::error_code ec;
        fs::path p = folder / pathOf(path);
        fs::path a = fs::absolute(p, ec);
        return genericUtf8Path((ec ? p : a).lexically_normal());
    };
    for (auto& f : j["files"])
        for (auto& [kind, path] : f.items()) {
            if (!path.is_string()) continue;
            if (kind == "graphic") images.insert(path.get<std::string>());
            path = whole(path.get<std::string>());
        }
    auto frames = [&](auto& self, ojson& v) -> void {
        if (v.is_object())
            if (auto it = v.find("frame"); it != v.end() && it->is_string() && images.count(it->template get<std::string>()))
                *it = whole(it->template get<std::string>());
        if (v.is_structured())
            for (auto& c : v) self(self, c);
    };
    if (j.contains("text")) frames(frames, j["text"]);
}

// What a file of the target's form holds of the document, in the canonical JSON text. An
// OpenDocument file keeps no text selection (it opens at the start of the text), no page of a
// new document and none of the codes the host only keeps; its built-in fields are always there
// (the system formats are not compared, a variable of one is), and the style of its table
// captions is a paragraph format of its own; the files a document refers to are the files they
// are (filesAsWhole). Of a master document, its chapters as the files they are (chaptersMeant;
// saved: the model the file was saved from).
std::string heldByTheForm(const Model& model, VsObjectId id, const std::string& target, bool saved) {
    std::string text = serialize(model, id);
    if (!odfForm(target)) return text;
    if (const Book* b = model.book(id)) {
        ojson j = ojson::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return text;
        j["components"] = chaptersMeant(model, *b, target, saved);
        return j.dump(2);
    }
    if (!model.doc(id)) return text;
    ojson j = ojson::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return text;
    j.erase("selection");
    j.erase("page");
    asHeld(j);
    const std::string& from = model.doc(id)->path;
    filesAsWhole(j, pathOf(saved && !from.empty() ? from : target).parent_path());
    auto dropWhere = [&](const char* key, auto drop) {
        if (!j.contains(key)) return;
        ojson kept = ojson::array();
        for (auto& e : j[key])
            if (!drop(e)) kept.push_back(e);
        j[key] = kept;
    };
    dropWhere("variableFormats", [](const ojson& f) { return f.value("system", false); });
    dropWhere("paragraphFormats", [](const ojson& f) { return f.value("name", "") == "Table"; });
    return j.dump(2);
}

// The first line where two texts part, from each.
std::string firstDifference(const std::string& saved, const std::string& reopened) {
    std::istringstream a(saved), b(reopened);
    std::string la, lb;
    for (int line = 1;; ++line) {
        bool moreA = static_cast<bool>(std::getline(a, la));
        bool moreB = static_cast<bool>(std::getline(b, lb));
        if (!moreA && !moreB) return "";
        if (moreA && moreB && la == lb) continue;
        // The line after too: a key that only one side has shows there.
        std::string na, nb;
        bool nextA = moreA && static_cast<bool>(std::getline(a, na));
        bool nextB = moreB && static_cast<bool>(std::getline(b, nb));
        return "line " + std::to_string(line) + " saved " + (moreA ? la : "(nothing)") +
               (nextA ? " / " + na : "") + ", opened " + (moreB ? lb : "(nothing)") +
               (nextB ? " / " + nb : "");
    }
}

// Opens the file (or the bytes written to it) as the host reads the form it was written in:
// OpenDocument by its extension, else hostsim's JSON (a document, or a book when the model is
// one), whatever the file's name.
VsObjectId openAgain(Model& again, bool isBook, const std::string& path, const std::string* bytes,
                     std::string* error) {
    if (odfForm(path)) {
#if HOSTSIM_ODF
        if (bytes) return odf::loadBytes(again, *bytes, path, nullptr, error);
#endif
        return odf::loadAnyFile(again, path, nullptr, error);
    }
    std::string text;
    if (!bytes && !readRegularFile(path, LoadOptions().fileBytes, &text, error)) return 0;
    std::string ext = isBook ? ".hbook" : ".hdoc";
    bool named = std::filesystem::path(path).extension() == ext;
    return loadDocumentText(again, bytes ? *bytes : text, named ? path : path + ext, error);
}

}  // namespace

std::string reopenProblem(const Model& model, VsObjectId id, const std::string& path,
                          const std::string* bytes) {
    Model again;
    std::string error;
    VsObjectId reopened = openAgain(again, model.book(id) != nullptr, path, bytes, &error);
    if (!reopened) return path + ": the saved file does not open again: " + error;
    std::string saved = heldByTheForm(model, id, path, true);
    std::string opened = heldByTheForm(again, reopened, path, false);
    if (saved == opened) return "";
    return path + ": the saved file opens to another document than was saved: " +
           firstDifference(saved, opened);
}

}  // namespace hostsim
