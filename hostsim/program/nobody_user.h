// The user of a host that only reads files or resources: nobody is there to ask, so every
// question is answered as cancelled.
#pragma once

#include "hostsim/ui/user.h"

namespace hostsim {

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

}  // namespace hostsim
