// The .hdoc / .hbook loader: any bytes either load or give one error; what loads is written out
// and read back, and must come back the same (a load that accepts what the writer cannot say,
// or a writer that says what the loader refuses, is a fault). Both parsers a .hdoc may be read
// with take and refuse the same bytes alike, with the same error.
#include <cstdlib>
#include <string>

#include "hostsim/io/files.h"
#include "hostsim/model/model.h"

namespace {

void roundTrip(const std::string& text, const char* path) {
    hostsim::Model model;
    std::string error;
    VsObjectId id = hostsim::loadDocumentText(model, text, path, &error);
    hostsim::Model plain;
    hostsim::LoadOptions withoutFastParser;
    withoutFastParser.fastParser = false;
    std::string plainError;
    VsObjectId plainId = hostsim::loadDocumentText(plain, text, path, &plainError, withoutFastParser);
    if (!id != !plainId || error != plainError) __builtin_trap();
    if (!id) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return;
    }
    std::string written = hostsim::serialize(model, id);
    if (hostsim::serialize(plain, plainId) != written) __builtin_trap();
    (void)hostsim::showObject(model, id);
    hostsim::Model again;
    VsObjectId id2 = hostsim::loadDocumentText(again, written, path, &error);
    if (!id2) __builtin_trap();  // the host cannot read what it wrote
    if (hostsim::serialize(again, id2) != written) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    roundTrip(text, "/nonexistent/fuzz.hdoc");
    roundTrip(text, "/nonexistent/fuzz.hbook");
    return 0;
}
