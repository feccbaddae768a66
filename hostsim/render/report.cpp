#include "hostsim/render/report.h"

#include <algorithm>

#include "hostsim/host.h"
#include "hostsim/io/files.h"
#include "hostsim/io/odf/odf.h"
#include "hostsim/model/model.h"
#include "hostsim/render/changes.h"
#include "hostsim/render/dialog.h"
#include "hostsim/render/document.h"
#include "hostsim/render/html.h"

namespace hostsim::render {
namespace {

const char* kReportCss = R"css(
.outcome { padding: 6px 10px; border-radius: 4px; margin: 8px 0; }
.outcome.passed { background: #e3f5e1; border: 1px solid #4a4; }
.outcome.failed { background: #fde2e2; border: 1px solid #c44; }
.transcript { list-style: none; padding: 0; margin: 0; font-size: 12.5px; }
.transcript > li { white-space: pre-wrap; overflow-wrap: anywhere; padding: 0 4px;
                   font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; }
.transcript > li.t-step { font-weight: bold; margin-top: 6px; }
.transcript > li.t-error { color: #a00; font-weight: bold; }
.transcript > li.drawing { font-family: inherit; white-space: normal; padding: 2px 0 2px 24px; }
.sides { display: grid; grid-template-columns: 1fr 1fr; gap: 12px; align-items: start; }
.side > h4 { margin: 4px 0; font-size: 13px; text-transform: uppercase; color: #555; }
.change { border-top: 2px solid #ccc; margin-top: 18px; }
)css";

// The kind of a transcript line, from how it starts.
std::string lineClass(const std::string& line) {
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // The blank in a prefix matters: "alerted" does not count as an alert line.
    auto starts = [&](const char* p) { return line.rfind(p, 0) == 0; };
    if (starts("> ")) return "t-step";
    if (starts("script error")) return "t-error";
    if (starts("dialog ")) return "t-dialog";
    if (starts("alert ")) return "t-alert";
    if (starts("  ")) return "t-detail";
    return "t-event";
}

// Keeps empty lines within the text but adds none for a final line break: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Merges two sequences, so the shots must be in ascending order of line, as they are when recorded
// with a growing count.
std::string transcriptHtml(const std::string& text,
                           const std::vector<RunRecorder::DialogShot>& shots) {
    std::vector<std::string> lines = linesOf(text);
    std::string out = "<ol class=\"transcript\">\n";
    size_t shot = 0;
    auto drawingsUpTo = [&](size_t line) {
        // A shot's line is the number of lines finished before it, so it is drawn ahead of the
        // line with that index: a shot at 2 stands between lines[1] and lines[2]. The counter
        // lives outside the lambda, so each shot is drawn once.
        for (; shot < shots.size() && shots[shot].line <= line; ++shot) {
            const auto& s = shots[shot];
            // Numbered by shot, not by dialog, because a dialog that is shown and then closed is
            // drawn twice and ids must be unique.
            std::string id = "dialog-" + std::to_string(shot + 1);
            out += "<li class=\"drawing\"" + std::string(" data-shot=\"") +
                   std::to_string(shot + 1) + "\">" +
                   dialogHtml(s.dialog, id,
                              "dialog " + std::to_string(s.number) +
                                  (s.closing ? ", as it was closed" : ", as it was shown")) +
                   "</li>\n";
        }
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        drawingsUpTo(i);
        out += "<li class=\"" + lineClass(lines[i]) + "\">" + escape(lines[i]) + "</li>\n";
    }
    // Draws the shots taken after the last line.
    drawingsUpTo(lines.size());
    return out + "</ol>\n";
}

// Paragraphs with a highlighted change in one version.
size_t changedParagraphs(const ChangeMarks& marks) {
    // Counts a paragraph once even if it is in both sets: whole changes {5, 8} and position
    // changes {8, 9} give 3.
    size_t n = marks.paragraphs.size();
    for (const auto& [pid, flags] : marks.positions)
        if (!marks.paragraphs.count(pid)) ++n;
    return n;
}

std::string changedDocumentHtml(const Host& host, const OpenFile& file,
                                const Transcript& transcript, size_t number) {
    const Model& model = host.model();
    host.ensureLoaded(file.id);  // a chapter a book walk let go
    const Document* after = model.doc(file.id);
    std::string label = file.path.empty() ? after->name : transcript.relative(file.path);
    std::string id = "change-" + std::to_string(number);
    std::string out = "<section class=\"change\" id=\"" + id + "\" data-document=\"" +
                      escape(label) + "\">\n<h2>" + escape(label) + "</h2>\n";
    Model beforeModel;
    std::string error;
    const Document* before = nullptr;
    // Read as it was opened: an OpenDocument file as one, not as a .hdoc.
    if (!file.path.empty())
        before = beforeModel.doc(odf::loadAnyFile(beforeModel, file.path, nullptr, &error));
    DocumentChanges changes;
    if (before) changes = compareDocuments(beforeModel, *before, model, *after);
    out += "<p class=\"note\">";
    if (file.path.empty())
        out += "A new document; nothing was there before.";
    else if (!before)
        out += "The file as it was cannot be read: " + escape(transcript.relative(error));
    else if (changes.after.empty() && changes.before.empty())
        out += "Marked as changed, but nothing that shows is different.";
    else
        out += std::to_string(changedParagraphs(changes.after)) +
               " paragraph(s) changed: what is gone is struck through before, what is new "
               "highlighted after.";
    out += "</p>\n<div class=\"sides\">\n<div class=\"side before\"><h4>Before</h4>\n";
    if (before)
        out +=
            documentHtml({beforeModel, *before, id + "-before", label, &changes.before, "removed"});
    out += "</div>\n<div class=\"side after\"><h4>After</h4>\n";
    const ChangeMarks* marks = before ? &changes.after : nullptr;
    out += documentHtml({model, *after, id + "-after", label, marks, "changed"});
    return out + "</div>\n</div>\n</section>\n";
}

}  // namespace

void RunRecorder::keep(int dialogNumber, const Dialog& dialog, bool closing) {
    // Lines are counted on from where the last count ended, so that long runs stay linear.
    const std::string& text = transcript_.text();
    // Relies on the transcript growing at its end and never being shortened. After "a\nb\n" the
    // count is 2 and counted_ is 4; adding "c\n" scans two more characters and gives 3.
    lines_ += static_cast<size_t>(std::count(text.begin() + counted_, text.end(), '\n'));
    counted_ = text.size();
    shots_.push_back({lines_, dialogNumber, closing, dialog});
}

void RunRecorder::dialogShown(int dialogNumber, const Dialog& dialog) {
    // The wrapped user goes first, so the shot lands after transcript lines written during this
    // call.
    user_.dialogShown(dialogNumber, dialog);
    keep(dialogNumber, dialog, false);
}

void RunRecorder::dialogClosed(int dialogNumber, const Dialog& dialog, int item) {
    // The item that closed the dialog is passed on but not kept in the shot.
    user_.dialogClosed(dialogNumber, dialog, item);
    keep(dialogNumber, dialog, true);
}

// Title and description are raw text that html() escapes; transcript and changes are finished
// HTML.
struct RunReport::Parts {
    std::string title, description, transcript, changes;
};

RunReport::RunReport(const Host& host, const RunRecorder& recorder, const Transcript& transcript,
                     std::string title, std::string description)
    : parts_(std::make_unique<Parts>()) {
    parts_->title = std::move(title);
    parts_->description = std::move(description);
    parts_->transcript = transcriptHtml(transcript.text(), recorder.shots());
    size_t number = 0;
    for (const OpenFile& f : host.openFiles()) {
        const Document* d = host.model().doc(f.id);
        // Leaves out books and takes documents that were changed or have no path yet. The number
        // rises for those taken alone, so the section ids run change-1, change-2 without gaps.
        if (f.isBook || !d || !(f.changed || f.path.empty())) continue;
        parts_->changes += changedDocumentHtml(host, f, transcript, ++number);
    }
    if (number == 0) parts_->changes = "<p class=\"note\">The run changed no document.</p>\n";
}

// Defined here because destroying the unique_ptr needs the complete Parts type.
RunReport::~RunReport() = default;

std::string RunReport::html(bool passed, const std::vector<std::string>& problems) const {
    std::string outcome = std::string("<div class=\"outcome ") + (passed ? "passed" : "failed") +
                          "\">" + (passed ? "The scenario passed." : "The scenario FAILED.");
    if (!problems.empty()) {
        outcome += "<ul>";
        for (const auto& p : problems) outcome += "<li>" + escape(p) + "</li>";
        outcome += "</ul>";
    }
    return page(outcome + "</div>\n");
}

std::string RunReport::sessionHtml() const {
    return page("");
}

// What changed comes first, where a reader looks; the transcript with its dialogs follows.
std::string RunReport::page(const std::string& outcome) const {
    std::string body = "<h1>" + escape(parts_->title) + "</h1>\n";
    if (!parts_->description.empty())
        body += "<p class=\"description\">" + escape(parts_->description) + "</p>\n";
    body += outcome + "<h2>What changed</h2>\n" + parts_->changes + "<h2>Transcript</h2>\n" +
            parts_->transcript;
    return pageHtml(
        {parts_->title, dialogFontCss() + kDocumentCss + kDialogCss + kReportCss, body});
}

}  // namespace hostsim::render
