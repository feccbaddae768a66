// `hostsim show`: a document's or book's structure as text, without any plug-in.
#include <ostream>

#include "hostsim/printable.h"
#include "hostsim/host.h"
#include "hostsim/program/nobody_user.h"
#include "hostsim/program/program.h"

namespace hostsim {

int showFile(const std::string& path, std::ostream& out, std::ostream& err) {
    NobodyUser nobody;
    Host host(nobody);
    std::string error;
    VsObjectId id = host.open(path, &error);
    if (!id) {
        err << "hostsim: " << printable(error) << "\n";
        return kExitBadInput;
    }
    out << host.show(id);
    return kExitOk;
}

}  // namespace hostsim
