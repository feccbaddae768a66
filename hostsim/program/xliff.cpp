// `hostsim xliff export | import`: a list's "Variable list" table to XLIFF 1.2 for a CAT tool,
// and the translated file back into the list's language column (docs/translation.md).
#include <filesystem>
#include <ostream>

#include "hostsim/host.h"
#include "hostsim/io/files.h"
#include "hostsim/program/nobody_user.h"
#include "hostsim/program/program.h"
#if HOSTSIM_ODF
#include "hostsim/xliff/xliff.h"
#endif

namespace hostsim {

const char* const kXliffUsage =
    "usage: hostsim xliff export LIST --language NAME -o FILE.xlf\n"
    "       hostsim xliff import FILE.xlf LIST --language NAME [-o OUT]\n"
    "         [--source-language TAG] [--target-language TAG]   (either command)\n"
    "export writes a unit for every marked row of the list's \"Variable list\" table: the\n"
    "English text as its source, the NAME column's text as its target (state \"translated\"),\n"
    "or, for an empty cell, the English text again (state \"needs-translation\"), the Comment\n"
    "as a note.\n"
    "import puts the units' targets into the NAME column, unit by unit by id (the column is\n"
    "made when the list has none), and saves the list (to OUT with -o). Units whose source is\n"
    "no longer the row's English (stale) and unknown ids are reported and left out; an\n"
    "untranslated unit leaves its cell as it is.\n"
    "The language tags come from the headings (English en-US, German de-DE, French fr-FR, ...;\n"
    "docs/translation.md), or from --source-language / --target-language.\n"
    "Exit status: 0 done; 1 done, but some units were stale or unknown; 2 unusable input,\n"
    "nothing written.\n";

namespace {

struct XliffOptions {
    std::string command;  // export, import
    std::vector<std::string> files;
    std::string language, output, sourceTag, targetTag;
};

int usage(std::ostream& err, const std::string& message) {
    err << "hostsim: " << message << "\n" << kXliffUsage;
    return kExitBadInput;
}

}  // namespace

#if HOSTSIM_ODF
namespace {

// The open list and what the commands read from it.
struct OpenList {
    VsObjectId id = 0;
    Document* doc = nullptr;
    xliff::ListUnits units;
    xliff::FileHeader header;
};

bool openList(Host& host, const XliffOptions& o, const std::string& path, OpenList* list,
              std::ostream& err) {
    std::string error;
    list->id = host.open(path, &error);
    if (!list->id) {
        err << "hostsim: " << error << "\n";
        return false;
    }
    list->doc = host.model().doc(list->id);
    if (!list->doc) {
        err << "hostsim: " << path << ": a book, not a list document\n";
        return false;
    }
    if (!xliff::readList(host.model(), *list->doc, o.language, &list->units, &error)) {
        err << "hostsim: " << path << ": " << error << "\n";
        return false;
    }
    if (xliff::sameLanguage(o.language, list->units.sourceHeading)) {
        err << "hostsim: --language names the column to translate into, not the English one\n";
        return false;
    }
    xliff::FileHeader& h = list->header;
    h.original = std::filesystem::path(path).filename().string();
    h.sourceLanguage = o.sourceTag.empty() ? xliff::languageTag(list->units.sourceHeading) : o.sourceTag;
    h.targetLanguage = o.targetTag.empty() ? xliff::languageTag(o.language) : o.targetTag;
    if (h.sourceLanguage.empty()) {
        err << "hostsim: " << path << ": no language tag for the heading \""
            << list->units.sourceHeading << "\" (give --source-language)\n";
        return false;
    }
    if (h.targetLanguage.empty()) {
        err << "hostsim: no language tag for \"" << o.language << "\" (give --target-language)\n";
        return false;
    }
    return true;
}

int exportList(const XliffOptions& o, std::ostream& out, std::ostream& err) {
    NobodyUser nobody;
    Host host(nobody);
    OpenList list;
    if (!openList(host, o, o.files[0], &list, err)) return kExitBadInput;
    for (const std::string& s : list.units.skipped) err << "hostsim: " << o.files[0] << ": " << s << "\n";
    std::string error;
    if (!writeFileAtomically(o.output, xliff::exportText(list.units, list.header), &error)) {
        err << "hostsim: cannot write " << o.output << ": " << error << "\n";
        return kExitBadInput;
    }
    size_t translated = 0;
    for (const xliff::ListRow& r : list.units.rows)
        translated += r.target.empty() ? 0 : 1;
    out << "exported " << list.units.rows.size() << " units (" << translated << " translated, "
        << list.units.rows.size() - translated << " to translate) to " << o.output << "\n";
    return kExitOk;
}

int importList(const XliffOptions& o, std::ostream& out, std::ostream& err) {
    const std::string& xlf = o.files[0];
    const std::string& path = o.files[1];
    NobodyUser nobody;
    Host host(nobody);
    OpenList list;
    if (!openList(host, o, path, &list, err)) return kExitBadInput;
    std::string bytes, error;
    if (!readRegularFile(xlf, LoadOptions{}.fileBytes, &bytes, &error)) {
        err << "hostsim: " << error << "\n";
        return kExitBadInput;
    }
    xliff::ParsedFile file;
    if (!xliff::parseFile(bytes, &file, &error)) {
        err << xlf << ":" << error << "\n";
        return kExitBadInput;
    }
    auto mismatch = [&](const char* which, const std::string& theirs, const std::string& ours,
                        const std::string& heading) {
        err << xlf << ":" << xliff::lineColumn(bytes, file.fileOffset) << ": the file's " << which
            << " is " << theirs << ", the list's \"" << heading << "\" is " << ours << " (--"
            << which << " says otherwise)\n";
        return kExitBadInput;
    };
    if (!xliff::sameLanguage(file.header.targetLanguage, list.header.targetLanguage))
        return mismatch("target-language", file.header.targetLanguage, list.header.targetLanguage,
                        o.language);
    if (!xliff::sameLanguage(file.header.sourceLanguage, list.header.sourceLanguage))
        return mismatch("source-language", file.header.sourceLanguage, list.header.sourceLanguage,
                        list.units.sourceHeading);
    std::vector<xliff::Translation> translations;
    std::vector<std::string> notes;
    xliff::ImportCounts n = xliff::matchUnits(list.units, file, bytes, &translations, &notes);
    xliff::applyTranslations(host.model(), *list.doc, list.units, o.language, translations);
    // The list is written when it changed, or when a copy was asked for.
    if (list.doc->changed || !o.output.empty()) {
        if (!host.save(list.id, o.output, &error)) {
            err << "hostsim: " << error << "\n";
            return kExitBadInput;
        }
    }
    for (const std::string& note : notes) out << xlf << ":" << note << "\n";
    out << "imported " << n.imported << ", unchanged " << n.unchanged << ", stale " << n.stale
        << ", untranslated " << n.untranslated << ", unknown " << n.unknown << "\n";
    return n.stale || n.unknown ? kExitFailed : kExitOk;
}

}  // namespace
#endif

int xliffCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    XliffOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || a == "help") return out << kXliffUsage, kExitOk;
        if (a == "--language" || a == "-o" || a == "--source-language" ||
            a == "--target-language") {
            if (i + 1 >= args.size()) return usage(err, a + " needs a value");
            const std::string& v = args[++i];
            (a == "--language" ? o.language
             : a == "-o"       ? o.output
             : a == "--source-language" ? o.sourceTag
                                        : o.targetTag) = v;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(err, "unknown option " + a);
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.files.push_back(a);
        }
    }
    bool isExport = o.command == "export", isImport = o.command == "import";
    if (!isExport && !isImport) return usage(err, "xliff needs export or import");
    if (o.files.size() != (isExport ? 1u : 2u))
        return usage(err, isExport ? "export takes one list" : "import takes a file and a list");
    if (o.language.empty()) return usage(err, "--language names the list's column to translate into");
    if (isExport && o.output.empty()) return usage(err, "export needs -o FILE.xlf");
#if HOSTSIM_ODF
    return isExport ? exportList(o, out, err) : importList(o, out, err);
#else
    err << "hostsim: this build reads no XML, so it has no xliff command\n";
    return kExitBadInput;
#endif
}

}  // namespace hostsim
