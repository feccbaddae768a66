// The dialog resources in varsync.dll's resource section, as the Windows resource compiler wrote
// them, against the bytes the native plug-in answers through GetResource.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>
#include <tuple>

#include "tests/windows/bare_host.h"
#include "tests/windows/pe_resources.h"

namespace {

// Four names times the two types below make the eight resources expected.
const char* const kDialogNames[] = {"DSP_QUIMEV0100", "DSP_QUIMEV0200", "DSP_QUIMEV0300",
                                    "DSP_QUIMDV0100"};
constexpr uint16_t kTypes[] = {5, 500};
constexpr uint16_t kJapanese = 1041;

// A variable that is set but empty counts as missing, so the tests fail with its name and not with
// an odd file error.
std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

// The native plug-in, connected to a bare host.
class NativePlugin {
  public:
    explicit NativePlugin(const std::string& path)
        : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) throw std::runtime_error(dlerror());
        auto init = reinterpret_cast<VsApiClientInitFn>(dlsym(handle_, VS_CLIENT_INIT_SYMBOL));
        if (!init) throw std::runtime_error(path + ": no " VS_CLIENT_INIT_SYMBOL);
        // A zero result is not enough: resource() calls through the callbacks, so the plug-in must
        // have registered them during init.
        if (init(handle_, &host_.host, VS_PROTOCOL_VERSION, nullptr) != 0 || !host_.callbacks) {
            throw std::runtime_error(path + ": does not connect");
        }
    }
    // The destructor's body runs before members are destroyed, so the library is closed while the
    // host tables it was given still exist.
    ~NativePlugin() { dlclose(handle_); }
    // A copy would close the same handle a second time.
    NativePlugin(const NativePlugin&) = delete;
    NativePlugin& operator=(const NativePlugin&) = delete;

    std::vector<uint8_t> resource(uint16_t type, const char* name) const {
        VsResource out{};
        if (host_.callbacks->getResource(type, name, &out) != 0) {
            throw std::runtime_error(std::string("native GetResource fails for ") + name);
        }
        // The bytes are copied, so the result does not depend on the plug-in's memory afterwards.
        auto* bytes = static_cast<const uint8_t*>(out.data);
        return {bytes, bytes + out.size};
    }

  private:
    void* handle_;
    bare::Host host_;
};

// The DLL is parsed once for the whole suite. The list is static because googletest creates a new
// fixture object for each test.
class DllResources : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        resources_ = new std::vector<pe::Resource>(
            pe::readResources(fromEnvironment("VARSYNC_WINDOWS_PLUGIN")));
    }
    static void TearDownTestSuite() {
        delete resources_;
        resources_ = nullptr;
    }
    // Language is not compared, and the first match wins. The pointer leads into the shared list
    // and holds until TearDownTestSuite.
    static const pe::Resource* find(uint16_t type, const std::string& name) {
        for (const pe::Resource& r : *resources_) {
            if (r.typeId == type && r.name == name) return &r;
        }
        return nullptr;
    }
    static std::vector<pe::Resource>* resources_;
};
std::vector<pe::Resource>* DllResources::resources_ = nullptr;

TEST_F(DllResources, HoldsExactlyTheEightDialogResourcesInJapanese) {
    using Key = std::tuple<uint16_t, std::string, uint16_t, std::string, uint16_t>;
    std::set<Key> expected;
    for (const char* name : kDialogNames) {
        // The empty type name and the name number 0 state that types go by number and dialogs by
        // string.
        for (uint16_t type : kTypes) expected.insert({type, "", 0, name, kJapanese});
    }
    // A multiset keeps duplicates, so a resource present twice makes the comparison fail where a
    // set would hide it.
    std::multiset<Key> actual;
    for (const pe::Resource& r : *resources_) {
        actual.insert({r.typeId, r.typeName, r.nameId, r.name, r.language});
    }
    EXPECT_EQ(std::multiset<Key>(expected.begin(), expected.end()), actual);
}

TEST_F(DllResources, BytesEqualWhatTheNativePluginAnswers) {
    NativePlugin native(fromEnvironment("VARSYNC_NATIVE_PLUGIN"));
    for (const char* name : kDialogNames) {
        for (uint16_t type : kTypes) {
            SCOPED_TRACE(std::string(name) + " type " + std::to_string(type));
            const pe::Resource* inDll = find(type, name);
            // Must be an ASSERT, since the pointer is dereferenced below.
            ASSERT_NE(inDll, nullptr);
            std::vector<uint8_t> embedded = native.resource(type, name);
            // Without this, two empty blocks would pass as equal.
            EXPECT_FALSE(embedded.empty());
            EXPECT_EQ(inDll->bytes, embedded);
        }
    }
}

TEST(PeResources, RefusesAFileThatIsNoPeImage) {
    std::string path = testing::TempDir() + "not-a-dll.bin";
    // The text passes the MZ check but is only 19 bytes long, so reading the header offset at 60
    // is what fails. The message must still name the file.
    std::ofstream(path, std::ios::binary) << "MZ but nothing else";
    try {
        pe::readResources(path);
        FAIL() << "no error for " << path;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

}  // namespace
