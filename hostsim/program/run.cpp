// `hostsim run`: a scenario from its files to its expectations.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "hostsim/printable.h"
#include "hostsim/host.h"
#include "hostsim/io/files.h"
#include "hostsim/io/system_path.h"
#include "hostsim/model/model.h"
#include "hostsim/program/program.h"
#include "hostsim/render/report.h"
#include "hostsim/ui/scenario.h"
#include "hostsim/ui/scripted_user.h"
#include "hostsim/ui/transcript.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

bool readFile(const std::string& path, std::string* text) {
    std::ifstream in(systemPath(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    *text = buf.str();
    return true;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(systemPath(path).parent_path(), ec);
    std::ofstream out(systemPath(path), std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

class ScenarioRun {
  public:
    ScenarioRun(const Scenario& sc, const RunOptions& options, std::ostream& out, std::ostream& err)
        : sc_(sc),
          options_(options),
          out_(out),
          err_(err),
          user_(sc.answers, sc.folder, transcript_),
          recorder_(user_, transcript_),
          host_(recorder_) {
        transcript_.setBaseFolder(sc.folder);
        transcript_.echoTo(&out);
        user_.onRunaway([this] {
            err_ << "hostsim: " << sc_.file
                 << ": the plug-in keeps asking after the script failed; run ended\n";
            err_.flush();
            out_.flush();
            std::_Exit(kExitFailed);
        });
    }

    int run() {
        if (!connect()) return kExitBadInput;
        bool stepsRan = runSteps();
        transcript_.step("quit");
        host_.quit();
        out_ << "hostsim: the plug-in made " << host_.callCount() << " host calls\n";
        reportCounts();
        if (!stepsRan) return kExitBadInput;
        // Before anything is saved, while the files are as the run found them (a save in place
        // would leave nothing changed to show, and the saved file as the one before).
        std::unique_ptr<render::RunReport> page;
        if (!options_.report.empty() && !faultRun())
            page = std::make_unique<render::RunReport>(
                host_, recorder_, transcript_, transcript_.relative(sc_.file), sc_.description);
        // Saved also in an unchecked run: a fault sweep compares what a faulted run changed.
        if (!options_.saveDir.empty()) saveChanged();
        if (faultRun()) {
            // Its outcome is no verdict: there is no page to give it.
            if (!options_.report.empty())
                out_ << "hostsim: no report page in an unchecked run, which checks nothing: "
                     << printable(options_.report) << " not written\n";
            return reportFaultRun();
        }
        reopenChanged();
        checkAnswersUsed();
        checkDialogsClosed();
        checkTranscript();
        for (const auto& e : sc_.expectDocuments) checkDocument(e);
        if (page) writeReport(*page);
        return report();
    }

  private:
    // An unchecked run (what a fault sweep makes) checks no expectation: with host calls failing,
    // the script's answers may go unused or run out, and a step may find the documents otherwise
    // than the script assumed. What it must show is that the run ended.
    bool faultRun() const { return options_.unchecked; }

    // False when a step cannot be carried out (bad input), except in an unchecked run, where the
    // steps simply end there.
    bool runSteps() {
        for (const auto& step : sc_.steps) {
            if (!runStep(step)) {
                if (!faultRun()) return false;
                transcript_.note("steps ended: the step cannot be carried out");
                return true;
            }
            if (user_.failed()) break;
        }
        return true;
    }

    // Machine-readable lines on stderr, for tools that drive many runs.
    void reportCounts() {
        const Host::CallbackCounts& c = host_.callbackCounts();
        err_ << "hostsim: host calls: " << host_.callCount() << "\n"
             << "hostsim: callbacks entered: " << c.entered << ", returned: " << c.returned
             << ", failed: " << c.failed << "\n"
             << "hostsim: host memory blocks held: " << host_.trackedBlocks() << "\n"
             << "hostsim: dialogs left open: " << host_.openDialogs.size() << "\n";
    }

    int reportFaultRun() {
        for (const auto& e : user_.errors())
            err_ << "hostsim: " << sc_.file << ": script error (unchecked): " << printable(e) << "\n";
        reportReopened();
        // A save that fails, or a file that does not open again as it was saved, is a fault of
        // the host whatever the run: it fails an unchecked run too.
        for (const auto& f : saveFaults_) err_ << "hostsim: " << sc_.file << ": " << printable(f) << "\n";
        out_ << "hostsim: unchecked run ended\n";
        return saveFaults_.empty() ? kExitOk : kExitFailed;
    }

    // How many saved files were opened again (a machine-readable line, for the fault sweep).
    void reportReopened() { err_ << "hostsim: saved documents reopened: " << reopened_ << "\n"; }

    // Every file the run saves opens again, to the document that was saved (as far as the
    // file's form holds it).
    void reopen(VsObjectId id, const std::string& target, const std::string* bytes = nullptr) {
        ++reopened_;
        reopenedIds_.insert(id);
        host_.ensureLoaded(id);
        std::string problem = reopenProblem(host_.model(), id, target, bytes);
        if (problem.empty()) return;
        saveFaults_.push_back(problem);
        fail(problem);
    }

    bool connect() {
        // A changed chapter the host lets go is read back, later, from the bytes its save is to
        // write: whether those open again as the model was is seen while the model is there.
        host_.beforeChangedGo = [this](VsObjectId id, const std::string& target,
                                       const std::string& bytes) {
            std::string problem = reopenProblem(host_.model(), id, target, &bytes);
            if (problem.empty()) return;
            saveFaults_.push_back(problem);
            fail(problem);
        };
        host_.offerServices(sc_.offerServices);
        if (!sc_.mainMenu) host_.removeMainMenu();
        if (options_.failCall) host_.failCall(options_.failCall);
        if (options_.failFrom) host_.failFrom(options_.failFrom);
        if (options_.callBound)
            host_.setCallBound(options_.callBound);
        else
            host_.useScaledCallBound();
        if (options_.failError) host_.setFailureError(options_.failError);
        // The scenario's own fault, unless the command line names one.
        if (!options_.failCall && !options_.failFrom && sc_.failCall) {
            host_.failCall(static_cast<uint64_t>(sc_.failCall));
            if (sc_.failError && !options_.failError) host_.setFailureError(sc_.failError);
        }
        std::string error;
        if (!host_.loadClient(options_.client, &error)) {
            err_ << "hostsim: " << printable(error) << "\n";
            return false;
        }
        transcript_.step("connect: ApiClientInit -> " + std::to_string(host_.clientInitResult()) +
                         (host_.clientConnected() ? "" : ", no callbacks"));
        return true;
    }

    bool runStep(const ScenarioStep& step) {
        std::string error;
        switch (step.kind) {
            case ScenarioStep::Open: {
                transcript_.step("open " + step.path);
                if (host_.open(sc_.resolve(step.path), &error)) return true;
                break;
            }
            case ScenarioStep::Activate: {
                transcript_.step("activate " + step.path);
                VsObjectId id = host_.findOpen(sc_.resolve(step.path));
                if (id) {
                    host_.activate(id);
                    return true;
                }
                error = step.path + " is not open";
                break;
            }
            case ScenarioStep::Close: {
                // The user closes the file without saving, as the host's own window would.
                transcript_.step("close " + step.path);
                VsObjectId id = host_.findOpen(sc_.resolve(step.path));
                if (id) {
                    host_.model().forget(id);
                    host_.model().eraseOwner(id);
                    return true;
                }
                error = step.path + " is not open";
                break;
            }
            case ScenarioStep::Select:
                return select(step.selection);
            case ScenarioStep::Initialize:
                transcript_.step("initialize " + std::to_string(step.number));
                host_.initialize(step.number);
                return true;
            case ScenarioStep::Command:
                transcript_.step("command " + std::to_string(step.number));
                host_.command(step.number);
                return true;
        }
        err_ << "hostsim: " << sc_.file << ": " << printable(error) << "\n";
        return false;
    }

    bool select(const SelectionWanted& s) {
        std::string where = s.document.empty() ? "the active document" : s.document;
        VsObjectId doc =
            s.document.empty() ? host_.activeDocument() : host_.findOpen(sc_.resolve(s.document));
        std::string error;
        bool ok = false;
        if (s.paragraph >= 0) {
            transcript_.step("select paragraph " + std::to_string(s.paragraph) + " [" +
                             std::to_string(s.from) + ", " + std::to_string(s.to) + ") in " +
                             where);
            ok = doc && host_.selectInParagraph(doc, s.paragraph, s.from, s.to, &error);
        } else {
            transcript_.step("select " + Transcript::quote(s.text) + " occurrence " +
                             std::to_string(s.occurrence) + " in " + where);
            ok = doc && host_.selectOccurrence(doc, s.text, s.occurrence, &error);
        }
        if (ok) return true;
        if (!doc) error = where + " is not open";
        err_ << "hostsim: " << sc_.file << ": cannot select: " << printable(error) << "\n";
        return false;
    }

    void fail(const std::string& message) { failures_.push_back(message); }

    void checkAnswersUsed() {
        if (user_.failed() || user_.answersLeft() == 0) return;
        fail(std::to_string(user_.answersLeft()) +
             " answer(s) of the script were never asked for, from answer " +
             std::to_string(user_.remainingAnswers().front().number) + " on");
    }

    // Every dialog a command opens is closed by the end of the command.
    void checkDialogsClosed() {
        if (host_.openDialogs.empty()) return;
        fail(std::to_string(host_.openDialogs.size()) + " dialog(s) left open after Quit");
    }

    // A checked run saves every document it changed that --save did not write, in memory, in the
    // form of its own file, and opens that again: whatever a command leaves, the host can save it
    // and open it again.
    void reopenChanged() {
        for (const auto& f : host_.openFiles()) {
            if (!f.changed || reopenedIds_.count(f.id)) continue;
            std::string target = f.path.empty() ? untitledSavePath(f.id) : f.path;
            if (target.empty()) continue;
            std::string bytes, error;
            if (host_.bytesToSave(f.id, target, &bytes, &error)) {
                reopen(f.id, target, &bytes);
            } else {
                saveFaults_.push_back("cannot save " + target + ": " + error);
                fail(saveFaults_.back());
            }
        }
    }

    void saveChanged() {
        std::vector<OpenFile> changed;
        std::vector<SaveRequest> requests;
        std::vector<std::string> sources;
        // Books after the documents: a copy of a master document links the chapters saved beside
        // it.
        std::vector<OpenFile> files = host_.openFiles();
        std::stable_partition(files.begin(), files.end(), [](const OpenFile& f) { return !f.isBook; });
        for (const auto& f : files) {
            sources.push_back(f.path);
            if (!f.changed) continue;
            // A new document that was never saved goes in as NAME.hdoc ("Untitled1.hdoc"), or
            // NAME.odt beside OpenDocument files.
            SaveRequest r{f.path, f.path.empty() ? untitledName(f.id) : ""};
            if (f.path.empty() && r.untitled.empty()) continue;
            changed.push_back(f);
            requests.push_back(r);
        }
        auto targets = saveTargets(sc_.folder, options_.saveDir, requests, sources);
        for (size_t i = 0; i < changed.size(); ++i) {
            const SaveTarget& t = targets[i];
            if (t.path.empty()) {
                if (!t.refusal.empty()) fail(t.refusal);
                continue;
            }
            std::error_code ec;
            fs::create_directories(systemPath(t.path).parent_path(), ec);
            std::string error;
            if (host_.save(changed[i].id, t.path, &error)) {
                out_ << "hostsim: saved " << printable(t.path) << "\n";
                reopen(changed[i].id, t.path);
            } else {
                saveFaults_.push_back(printable("cannot save " + t.path + ": " + error));
                fail(saveFaults_.back());
            }
        }
    }

    // Compares the actual text with an expected file, or writes it under --update.
    void compare(const std::string& what, const std::string& relPath, const std::string& actual) {
        std::string path = sc_.resolve(relPath);
        if (options_.update) {
            if (writeFile(path, actual))
                out_ << "hostsim: wrote " << relPath << "\n";
            else
                fail("cannot write " + relPath);
            return;
        }
        std::string expected;
        if (!readFile(path, &expected))
            return fail(what + ": the expected file " + relPath + " cannot be read");
        if (expected == actual) return;
        fail(what + " differs from " + relPath + " (- expected, + actual):\n" +
             lineDiff(expected, actual));
    }

    void checkTranscript() {
        if (sc_.expectTranscript.empty()) return;
        compare("the transcript", sc_.expectTranscript, transcript_.text());
    }

    std::string untitledName(VsObjectId id) {
        const Document* d = host_.model().doc(id);
        if (!d || d->name.empty()) return "";
        // In the form of the files the scenario works on: .odt beside .odt and .odm files.
        std::string ext = ".hdoc";
        auto files = host_.openFiles();
        if (!files.empty()) {
            std::string first = fs::path(files.front().path).extension().string();
            if (first == ".odt" || first == ".odm") ext = ".odt";
            if (first == ".fodt") ext = ".fodt";
        }
        return d->name + ext;
    }

    // Where a new document that was never saved would be saved under --save ("" for none).
    std::string untitledSavePath(VsObjectId id) {
        std::string name = untitledName(id);
        if (name.empty()) return "";
        return genericUtf8Path((pathOf(options_.saveDir) / pathOf(name)).lexically_normal());
    }

    // A document as the scenario names it: by its path, or a new one never saved by its name.
    VsObjectId expectedDocument(const std::string& name) {
        if (VsObjectId doc = host_.findOpen(sc_.resolve(name))) return doc;
        for (const auto& f : host_.openFiles()) {
            const Document* d = host_.model().doc(f.id);
            if (d && f.path.empty() && d->name == name) return f.id;
        }
        return 0;
    }

    void checkDocument(const DocumentExpectation& e) {
        VsObjectId doc = expectedDocument(e.document);
        if (!doc) return fail(e.document + " is not open after the run");
        // Written with the paths below the scenario's folder relative to it, as in the transcript.
        if (!e.show.empty())
            compare("the contents of " + e.document, e.show, transcript_.relative(host_.show(doc)));
        if (!e.saved.empty())
            compare("the saved " + e.document, e.saved, savedBytes(doc, e.document));
    }

    // The file the host writes for the document, through a temporary file.
    std::string savedBytes(VsObjectId doc, const std::string& name) {
        std::error_code ec;
        fs::path dir =
            fs::temp_directory_path(ec) / ("hostsim-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir, ec);
        fs::path tmp = dir / fs::path(name).filename();
        std::string error, bytes;
        if (!host_.save(doc, tmp.generic_string(), &error)) {
            fail("cannot save " + name + ": " + error);
        } else if (!readFile(tmp.generic_string(), &bytes)) {
            fail("cannot read back the saved " + name);
        } else {
            reopen(doc, tmp.generic_string());
        }
        fs::remove_all(dir, ec);
        return bytes;
    }

    // The page of the run, with its outcome as report() gives it.
    void writeReport(const render::RunReport& page) {
        std::vector<std::string> problems = user_.errors();
        problems.insert(problems.end(), failures_.begin(), failures_.end());
        std::string error;
        if (writeFileAtomically(options_.report, page.html(problems.empty(), problems), &error))
            out_ << "hostsim: wrote " << options_.report << "\n";
        else
            fail("cannot write the report " + options_.report + ": " + error);
    }

    int report() {
        reportReopened();
        for (const auto& e : user_.errors())
            err_ << "hostsim: " << sc_.file << ": script error: " << printable(e) << "\n";
        for (const auto& f : failures_) err_ << "hostsim: " << sc_.file << ": " << printableLines(f) << "\n";
        bool ok = user_.errors().empty() && failures_.empty();
        out_ << "hostsim: " << (ok ? "scenario passed" : "scenario FAILED") << "\n";
        return ok ? kExitOk : kExitFailed;
    }

    const Scenario& sc_;
    const RunOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    Transcript transcript_;
    ScriptedUser user_;
    render::RunRecorder recorder_;  // keeps the dialogs as shown, for the report page
    Host host_;
    std::vector<std::string> failures_;
    std::vector<std::string> saveFaults_;  // saves that failed or do not open again as saved
    uint64_t reopened_ = 0;
    std::set<VsObjectId> reopenedIds_;
};

}  // namespace

int runScenario(const RunOptions& options, std::ostream& out, std::ostream& err) {
    std::string error;
    auto sc = loadScenario(options.scenario, &error);
    if (!sc) {
        err << "hostsim: " << printable(error) << "\n";
        return kExitBadInput;
    }
    ScenarioRun run(*sc, options, out, err);
    return run.run();
}

}  // namespace hostsim
