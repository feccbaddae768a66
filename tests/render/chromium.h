// Headless Chromium for the page tests: found on PATH (or named by VARSYNC_CHROMIUM), started
// with a fresh profile, and driven over the DevTools protocol through a pipe, so that one
// browser process serves every test of a program. Every wait has a deadline: a browser that
// stops answering fails the test, it never hangs it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testbrowser {

// The browser to use: $VARSYNC_CHROMIUM, else "chromium" or "chromium-browser" on PATH; "" when
// there is none.
std::string findChromium();

// The flags every start uses: headless, no GPU, no network of the browser's own, no first-run
// pages, the profile folder given; --no-sandbox only when running as root, where the sandbox
// cannot start.
std::vector<std::string> commonFlags(const std::string& profileDir);

// A new empty folder below the system's temporary folder.
std::string freshFolder(const std::string& stem);

// file:// URL of an absolute path.
std::string fileUrl(const std::string& path);

class Chromium {
  public:
    // Starts the browser with --remote-debugging-pipe and opens one page (1200 × 900 CSS pixels,
    // scale 1). Throws std::runtime_error when it cannot.
    explicit Chromium(const std::string& executable);
    ~Chromium();
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;

    // Loads the URL in the page and waits for its load event.
    void open(const std::string& url);
    // The value of a JavaScript expression in the page (which may answer a promise).
    nlohmann::json evaluate(const std::string& expression);
    // A PNG of that region of the page, in CSS pixels from the document's top left corner.
    std::vector<uint8_t> screenshot(double x, double y, double width, double height);
    // One DevTools command to the page; answers its result, throws on an error answer.
    nlohmann::json call(const std::string& method, const nlohmann::json& params = {});

  private:
    nlohmann::json command(const std::string& method, const nlohmann::json& params, bool toPage);
    nlohmann::json nextMessage();
    // Closes the browser (ending its process group when it does not go) and its profile.
    void stop();
    void send(const nlohmann::json& message);

    int pid_ = -1;
    int toBrowser_ = -1, fromBrowser_ = -1;
    int nextId_ = 1;
    std::string buffer_;
    std::string session_;
    std::string profile_;
    std::vector<nlohmann::json> events_;  // events read while waiting for an answer
};

// `chromium --dump-dom URL` with the common flags and a fresh profile: the DOM after loading,
// as the browser serialises it. Throws std::runtime_error when the browser fails.
std::string dumpDom(const std::string& executable, const std::string& url);

// A decoded PNG: its size and RGBA pixels.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
// Throws std::runtime_error when the bytes are not a PNG.
Image decodePng(const std::vector<uint8_t>& png);

}  // namespace testbrowser
