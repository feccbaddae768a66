// `hostsim show`: a document's or book's structure as text, without any plug-in.
#include <ostream>

#include "hostsim/host.h"
#include "hostsim/program/program.h"

namespace hostsim {
namespace {

// Nobody is asked anything when only a file is shown.
class NobodyUser : public User {
  public:
    int alert(int, const std::string&) override { return 1; }
    std::optional<std::string> chooseFile(const std::string&, const std::string&,
                                          const std::string&, int) override {
        return std::nullopt;
    }
    std::optional<std::string> prompt(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void dialogShown(int, const Dialog&) override {}
    std::optional<DialogAct> nextDialogAct(int, const Dialog&) override { return std::nullopt; }
    bool stopRequested() override { return true; }
    void console(const std::string&) override {}
    void scriptError(const std::string&) override {}
};

}  // namespace

int showFile(const std::string& path, std::ostream& out, std::ostream& err) {
    NobodyUser nobody;
    Host host(nobody);
    std::string error;
    VsObjectId id = host.open(path, &error);
    if (!id) {
        err << "hostsim: " << error << "\n";
        return kExitBadInput;
    }
    out << host.show(id);
    return kExitOk;
}

}  // namespace hostsim
