// `hostsim render`: documents, books or the plug-in's dialogs as one self-contained HTML page.
#include <ostream>

#include "hostsim/printable.h"
#include "hostsim/host.h"
#include "hostsim/io/files.h"
#include "hostsim/io/odf/odf.h"
#include "hostsim/model/model.h"
#include "hostsim/program/nobody_user.h"
#include "hostsim/program/program.h"
#include "hostsim/render/dialog.h"
#include "hostsim/render/document.h"
#include "hostsim/render/html.h"
#include "hostsim/services/services.h"

namespace hostsim {
namespace {

// The plug-in's dialogs by resource name, in the order of their dialog numbers.
constexpr const char* kPluginDialogs[] = {"DSP_QUIMEV0100", "DSP_QUIMEV0200", "DSP_QUIMEV0300",
                                          "DSP_QUIMDV0100"};

bool writePage(const std::string& path, const render::Page& page, std::ostream& out,
               std::ostream& err) {
    std::string error;
    if (!writeFileAtomically(path, render::pageHtml(page), &error)) {
        err << "hostsim: cannot write " << printable(path) << ": " << printable(error) << "\n";
        return false;
    }
    out << "hostsim: wrote " << path << "\n";
    return true;
}

// One book's chapters, each loaded on its own; a chapter that does not load says why.
std::vector<render::Chapter> loadChapters(Model& model, const Book& book, std::ostream& err,
                                          bool* allLoaded) {
    std::vector<render::Chapter> chapters;
    for (VsObjectId cid : book.components) {
        const Component* c = model.get<Component>(cid, Kind::Component);
        if (!c) continue;
        render::Chapter chapter{c->path, nullptr, ""};
        chapter.doc = model.doc(odf::loadAnyFile(model, c->resolved, nullptr, &chapter.error));
        if (!chapter.doc) {
            err << "hostsim: cannot open " << printable(c->resolved) << ": " << printable(chapter.error) << "\n";
            *allLoaded = false;
        }
        chapters.push_back(std::move(chapter));
    }
    return chapters;
}

int renderFiles(const RenderOptions& options, std::ostream& out, std::ostream& err) {
    Model model;
    render::Page page{"", render::kDocumentCss, ""};
    bool allLoaded = true;
    for (size_t i = 0; i < options.files.size(); ++i) {
        const std::string& path = options.files[i];
        std::string error;
        VsObjectId id = odf::loadAnyFile(model, path, nullptr, &error);
        if (!id) {
            err << "hostsim: " << printable(error) << "\n";
            return kExitBadInput;
        }
        page.title += (i ? ", " : "") + path;
        std::string elementId = "file-" + std::to_string(i + 1);
        if (const Book* book = model.book(id)) {
            page.body += render::bookHtml(model, path, loadChapters(model, *book, err, &allLoaded),
                                          elementId);
        } else {
            page.body += render::documentHtml({model, *model.doc(id), elementId, path});
        }
    }
    if (!writePage(options.output, page, out, err)) return kExitBadInput;
    return allLoaded ? kExitOk : kExitFailed;
}

int renderDialogs(const RenderOptions& options, std::ostream& out, std::ostream& err) {
    NobodyUser nobody;
    Host host(nobody);
    std::string error;
    if (!host.loadClient(options.client, &error)) {
        err << "hostsim: " << printable(error) << "\n";
        return kExitBadInput;
    }
    render::Page page{"The plug-in's dialogs", render::dialogFontCss() + render::kDialogCss,
                      "<h1>The plug-in's dialogs</h1>\n<p class=\"note\">From the plug-in's dialog "
                      "resources, as they are before the plug-in sets any value.</p>\n"};
    int number = 0;
    for (const char* name : kPluginDialogs) {
        ++number;
        VsObjectId id = 0;
        if (svc::openResource(host, code::kDialogResource, name, &id) != 0) {
            err << "hostsim: " << host.lastError() << "\n";
            return kExitBadInput;
        }
        const DialogObj* d = host.model().get<DialogObj>(id, Kind::Dialog);
        page.body += render::dialogHtml(d->dialog, std::string("dialog-") + name,
                                        "dialog " + std::to_string(number), options.notes);
    }
    return writePage(options.output, page, out, err) ? kExitOk : kExitBadInput;
}

}  // namespace

int renderCommand(const RenderOptions& options, std::ostream& out, std::ostream& err) {
    return options.dialogs ? renderDialogs(options, out, err) : renderFiles(options, out, err);
}

}  // namespace hostsim
