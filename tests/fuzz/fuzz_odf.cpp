// The OpenDocument reader: any bytes, as a flat file, a package and a master document, either
// load or give one error. What loads is written back unchanged (the same bytes: nothing changed),
// written into the other form and read again.
#include <string>

#include "hostsim/io/files.h"
#include "hostsim/io/odf/odf.h"
#include "hostsim/model/model.h"

namespace {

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
    if (model.book(id)) return;
    std::string converted;
    if (!hostsim::odf::serialize(model, id, nullptr, other, &converted, &error)) __builtin_trap();
    hostsim::Model again;
    if (!hostsim::odf::loadBytes(again, converted, other, nullptr, &error)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    roundTrip(bytes, "/nonexistent/fuzz.fodt", "/nonexistent/fuzz.odt");
    roundTrip(bytes, "/nonexistent/fuzz.odt", "/nonexistent/fuzz.fodt");
    roundTrip(bytes, "/nonexistent/fuzz.odm", "/nonexistent/fuzz.odt");
    return 0;
}
