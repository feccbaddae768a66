/*
 * Runs a headless Chromium as a child process and exchanges JSON messages with it, each ended by a
 * NUL byte, over two pipes. The constructor starts it, creates a page target and attaches to it;
 * the session id from that is what lets call reach the page. Requests go through command, which
 * reads until its own answer comes and keeps the events it meets in events_, where open looks
 * first for the load event. dumpDom stands apart: one run of the browser whose standard output is
 * read to its end. decodePng turns PNG bytes, such as those of screenshot, into pixels.
 */
#include "tests/render/chromium.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

namespace testbrowser {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long one answer of the browser may take (a cold start of the browser included).
constexpr auto kAnswerDeadline = std::chrono::seconds(60);

// Each character adds six bits, and a byte is taken as soon as eight are there. "TWE=" gives 19,
// 22 and 4: after W there are 12 bits, so 0x4D goes out and 4 remain; after E there are 10, so
// 0x61 goes out and the last 2 are dropped.
std::vector<uint8_t> base64Decode(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = value(c);
        // Characters outside the alphabet, such as the "=" padding, are skipped rather than
        // refused.
        if (v < 0) continue;
        // Old bits run off the top of the 32-bit value, which loses nothing: at most 12 low bits
        // are still wanted.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// Never negative, because poll takes a negative timeout as "wait for ever"; with 0 it still
// reports data that is already there.
int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Starts the browser in a process group of its own, with its output to a log file in the
// profile folder; `wire` runs in the child before exec to set up its descriptors.
template <class Wire>
int spawn(const std::string& executable, const std::vector<std::string>& args,
          const std::string& log, Wire wire) {
    std::vector<std::string> all{executable};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so it must be complete before the first one is
    // taken: adding to it later could move them.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start " + executable);
    if (pid == 0) {
        // Parent and child both set the group, so that it exists whichever of them runs first;
        // reap signals it by its number.
        setpgid(0, 0);
        int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (logFd >= 0) dup2(logFd, 2);
        wire(logFd);
        execvp(argv[0], argv.data());
        // Reached only when exec failed. The message lands in the log if that could be opened, and
        // _exit leaves out the exit handlers and the unwritten stdio buffers copied from the
        // parent.
        dprintf(2, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

// Waits up to `wait` for the process to end; then ends its process group.
int reap(int pid, std::chrono::milliseconds wait) {
    auto deadline = Clock::now() + wait;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        // This is the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS.
        if (done == pid) return status;
        if (done < 0) return -1;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The negative number reaches the whole group, the browser's helper processes included.
    // SIGKILL cannot be ignored, so the blocking waitpid after it only collects the dead process.
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// The last 2000 bytes of a log, for error messages; a log that cannot be opened gives an empty
// text, so that the real error is still thrown.
std::string tail(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

std::string findChromium() {
    // A browser named in the environment is taken as it is, without a look at whether it can be
    // run; an empty value counts as unset.
    if (const char* named = std::getenv("VARSYNC_CHROMIUM"); named && *named) return named;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The name is the outer loop, so "chromium" in the last folder of PATH wins over
    // "chromium-browser" in the first.
    for (const char* name : {"chromium", "chromium-browser"}) {
        size_t start = 0;
        // With "<=" a trailing colon still yields its empty last entry, which like every empty
        // entry of PATH means the current folder.
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string dir = dirs.substr(start, end - start);
            std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
            start = end + 1;
        }
    }
    return "";
}

std::vector<std::string> commonFlags(const std::string& profileDir) {
    std::vector<std::string> flags = {
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--hide-scrollbars",
        "--user-data-dir=" + profileDir,
    };
    if (geteuid() == 0) flags.push_back("--no-sandbox");
    return flags;
}

std::string freshFolder(const std::string& stem) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path dir = fs::temp_directory_path() / (stem + "-" + std::to_string(random()));
        std::error_code ec;
        // False without an error when the folder already exists, so a number that is taken leads
        // to another try and never to a shared folder.
        if (fs::create_directory(dir, ec)) return dir.string();
    }
    throw std::runtime_error("cannot make a temporary folder");
}

std::string fileUrl(const std::string& path) {
    std::string url = "file://";
    // Bytes are unsigned here so that those of UTF-8 above 127 are valid for isalnum and print as
    // two digits: "é" becomes %C3%A9, a space %20.
    for (unsigned char c : fs::absolute(path).generic_string()) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            url += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            url += buf;
        }
    }
    return url;
}

Chromium::Chromium(const std::string& executable) : profile_(freshFolder("varsync-chromium")) {
    // Without this, writing to a browser that has died would kill the whole test program; now
    // write fails and send throws. It holds for the entire process.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];  // in: the browser reads (its fd 3); out: the browser writes (its fd 4)
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("cannot make pipes");
    std::vector<std::string> args = commonFlags(profile_);
    args.push_back("--remote-debugging-pipe");
    args.push_back("about:blank");
    pid_ = spawn(executable, args, profile_ + "/browser.log", [&](int logFd) {
        // Both ends are first copied to numbers from 10 up, because the pipes may themselves
        // occupy 3 or 4 and the first dup2 would then overwrite an end still needed.
        int reads = fcntl(in[0], F_DUPFD, 10), writes = fcntl(out[1], F_DUPFD, 10);
        dup2(reads, 3);
        dup2(writes, 4);
        // Descriptors 3 and 4 now belong to the browser and stay open. It must not keep the far
        // ends: holding in[1] itself, it would never see the end of its input.
        for (int fd : {in[0], in[1], out[0], out[1], reads, writes, logFd})
            if (fd > 4) close(fd);
    });
    close(in[0]);
    // While the parent held this end open, read could not report the end of the stream after the
    // browser's death.
    close(out[1]);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    // Programs started later, such as the browser of dumpDom, must not inherit these ends and so
    // keep the pipes open.
    fcntl(toBrowser_, F_SETFD, FD_CLOEXEC);
    fcntl(fromBrowser_, F_SETFD, FD_CLOEXEC);
    try {
        // These two commands go to the browser itself, as there is no session yet. With "flatten",
        // messages of the page carry their sessionId at the top level, where command writes it and
        // open reads it.
        nlohmann::json target = command("Target.createTarget", {{"url", "about:blank"}}, false);
        nlohmann::json attached = command(
            "Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
        session_ = attached["sessionId"].get<std::string>();
        // Page events, the load event that open waits for among them, are sent only once this is
        // on.
        call("Page.enable");
        call("Emulation.setDeviceMetricsOverride",
             {{"width", 1200}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}});
    } catch (...) {
        stop();  // no destructor runs for an object whose constructor throws
        throw;
    }
}

Chromium::~Chromium() {
    stop();
}

void Chromium::stop() {
    try {
        // A polite request whose answer is not awaited. It fails when the browser is already gone,
        // which must not escape, since the destructor runs this too.
        if (toBrowser_ >= 0) send({{"id", nextId_++}, {"method", "Browser.close"}});
    } catch (...) {
    }
    if (toBrowser_ >= 0) close(toBrowser_);
    if (fromBrowser_ >= 0) close(fromBrowser_);
    toBrowser_ = fromBrowser_ = -1;
    // The process has to end before its profile is deleted, or it could go on writing there.
    if (pid_ > 0) reap(pid_, std::chrono::seconds(10));
    pid_ = -1;
    std::error_code ec;
    fs::remove_all(profile_, ec);
}

void Chromium::send(const nlohmann::json& message) {
    std::string text = message.dump();
    // The NUL marks the end of the message; it cannot occur inside, because dump writes control
    // characters as escapes.
    text.push_back('\0');
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(toBrowser_, text.data() + done, text.size() - done);
        if (n <= 0)
            throw std::runtime_error("the browser is gone:\n" + tail(profile_ + "/browser.log"));
        done += static_cast<size_t>(n);
    }
}

nlohmann::json Chromium::nextMessage() {
    auto deadline = Clock::now() + kAnswerDeadline;
    for (;;) {
        // One read may bring half a message or several, so the buffer is searched before the pipe
        // is read. From one message and the start of a second, the first is returned and the rest
        // stays for the next call.
        size_t end = buffer_.find('\0');
        if (end != std::string::npos) {
            std::string text = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return nlohmann::json::parse(text);
        }
        pollfd p{fromBrowser_, POLLIN, 0};
        int ready = poll(&p, 1, millisecondsLeft(deadline));
        if (ready <= 0) throw std::runtime_error("the browser did not answer in time");
        char buf[65536];
        ssize_t n = read(fromBrowser_, buf, sizeof buf);
        // A closed pipe wakes poll as well; read then returns 0, and the end of the browser's log
        // goes into the error.
        if (n <= 0)
            throw std::runtime_error("the browser is gone:\n" + tail(profile_ + "/browser.log"));
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

nlohmann::json Chromium::command(const std::string& method, const nlohmann::json& params,
                                 bool toPage) {
    int id = nextId_++;
    // The default argument of call is a null value, which is sent as an empty object.
    nlohmann::json message = {{"id", id},
                              {"method", method},
                              {"params", params.is_null() ? nlohmann::json::object() : params}};
    if (toPage) message["sessionId"] = session_;
    send(message);
    for (;;) {
        nlohmann::json answer = nextMessage();
        // Only answers carry an id. What has none is an event, kept because open may need it.
        if (!answer.contains("id")) {
            events_.push_back(std::move(answer));
            continue;
        }
        if (answer["id"] != id) continue;
        if (answer.contains("error"))
            throw std::runtime_error(method + ": " + answer["error"].dump());
        return answer.value("result", nlohmann::json::object());
    }
}

nlohmann::json Chromium::call(const std::string& method, const nlohmann::json& params) {
    return command(method, params, true);
}

void Chromium::open(const std::string& url) {
    // Load events of an earlier page must go before navigating, or they would pass for the new
    // one.
    events_.clear();
    nlohmann::json navigated = call("Page.navigate", {{"url", url}});
    // A failed navigation is still a successful answer to the command, with the reason in this
    // field.
    if (navigated.contains("errorText"))
        throw std::runtime_error("cannot open " + url + ": " + navigated["errorText"].dump());
    auto loaded = [&](const nlohmann::json& e) {
        return e.value("method", "") == "Page.loadEventFired" &&
               e.value("sessionId", "") == session_;
    };
    // The load event may have come before the answer to Page.navigate, in which case command has
    // already put it here and waiting for another would run into the deadline.
    for (const auto& e : events_)
        if (loaded(e)) return;
    for (;;) {
        nlohmann::json e = nextMessage();
        if (loaded(e)) return;
    }
}

nlohmann::json Chromium::evaluate(const std::string& expression) {
    nlohmann::json r =
        call("Runtime.evaluate",
             {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (r.contains("exceptionDetails"))
        throw std::runtime_error("the page's script failed: " + r["exceptionDetails"].dump());
    // A result without a value, as for undefined, becomes null.
    return r["result"].value("value", nlohmann::json());
}

std::vector<uint8_t> Chromium::screenshot(double x, double y, double width, double height) {
    nlohmann::json r =
        call("Page.captureScreenshot",
             {{"format", "png"},
              {"captureBeyondViewport", true},
              {"clip", {{"x", x}, {"y", y}, {"width", width}, {"height", height}, {"scale", 1}}}});
    return base64Decode(r["data"].get<std::string>());
}

std::string dumpDom(const std::string& executable, const std::string& url) {
    std::string profile = freshFolder("varsync-chromium");
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("cannot make a pipe");
    std::vector<std::string> args = commonFlags(profile);
    args.push_back("--dump-dom");
    args.push_back(url);
    int pid = spawn(executable, args, profile + "/browser.log", [&](int logFd) {
        dup2(out[1], 1);
        for (int fd : {out[0], out[1], logFd})
            if (fd > 2) close(fd);
    });
    close(out[1]);
    std::string dom;
    auto deadline = Clock::now() + kAnswerDeadline;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        // Leaves the loop instead of throwing, so that the process and its folder are cleaned up
        // first.
        if (poll(&p, 1, millisecondsLeft(deadline)) <= 0) break;
        char buf[65536];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        dom.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = reap(pid, std::chrono::seconds(10));
    // The log lies in the profile, so it is read before the folder goes.
    std::string log = tail(profile + "/browser.log");
    std::error_code ec;
    fs::remove_all(profile, ec);
    // The -1 that reap gives for a killed browser does not count as a normal exit, and an empty
    // output is a failure even with exit code 0.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || dom.empty())
        throw std::runtime_error("chromium --dump-dom failed:\n" + log);
    return dom;
}

Image decodePng(const std::vector<uint8_t>& png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        throw std::runtime_error(std::string("not a PNG: ") + image.message);
    // Asking for RGBA makes libpng convert whatever the file holds to four bytes a pixel, so a 2 ×
    // 3 image takes 24 bytes. It is set after the header is read and before the size is computed.
    image.format = PNG_FORMAT_RGBA;
    Image out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 means rows without gaps, top row first.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        throw std::runtime_error(std::string("a broken PNG: ") + image.message);
    }
    return out;
}

}  // namespace testbrowser
