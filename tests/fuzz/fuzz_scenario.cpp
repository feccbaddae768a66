// The scenario parser: any bytes give a scenario or one error line, never a crash.
#include <string>

#include "hostsim/ui/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto scenario = hostsim::parseScenario(text, "/nonexistent/fuzz.scenario.json", &error);
    if (!scenario && error.empty()) __builtin_trap();  // a refusal always says why
    if (scenario) {
        for (const auto& step : scenario->steps) (void)scenario->resolve(step.path);
    }
    return 0;
}
