// A host for unit tests: a VsHostServices table whose services record every call in a log and
// answer from plain maps, with hooks to change any answer. It counts what it hands out, so that a
// test can check that the plug-in gave everything back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "client/host/abi.h"

namespace fake {

using Key = std::tuple<VsObjectId, VsObjectId, int32_t>;  // document, object, property

struct Alert {
    std::string message;
    int32_t kind;
};

class Host {
  public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const VsHostServices* services() const { return &services_; }
    // A connection host that offers the services, or (offerServices false) offers nothing.
    const VsHost* host(bool offerServices = true);

    // ---- Answers -----------------------------------------------------------------------------
    std::map<Key, int32_t> ints;
    std::map<Key, VsObjectId> ids;
    std::map<Key, std::string> strings;
    std::map<Key, std::vector<std::string>> stringLists;
    std::map<Key, std::vector<int32_t>> intLists;
    std::map<Key, VsTextLoc> locs;
    std::map<Key, VsTextRange> ranges;
    // A property read or written through this key fails with that number.
    std::map<Key, int32_t> errors;
    // Every service fails with this number while it is not 0.
    int32_t failAll = 0;
    // Every search fails with this number while it is not 0 (-95: nothing found).
    int32_t findError = 0;
    // Named objects: (document, type, name) -> id; missing names fail with -20.
    std::map<std::tuple<VsObjectId, int32_t, std::string>, VsObjectId> named;
    // Answers of alerts, in order; 0 (accepted) once they run out.
    std::vector<int32_t> alertAnswers;
    // Text items answered by getText, by (document, object).
    std::map<std::pair<VsObjectId, VsObjectId>, std::vector<VsTextItem>> texts;
    VsObjectId nextId = 1000;  // ids of objects made by the services
    // Answers of chooseFile and promptString: non-zero is a cancel (the output stays untouched).
    int32_t chooserAnswer = 0;
    int32_t promptAnswer = 0;
    // A failing open hands out a return list all the same, against the boundary's rule.
    bool openHandsOutOnFailure = false;

    // Hooks that replace a service's default behaviour.
    std::function<int32_t(VsObjectId doc, VsObjectId obj)> onDelete;
    // Answers an int property instead of the map (the map's error still applies first).
    std::function<int32_t(const Key& key)> onGetInt;
    std::function<int32_t(const char* text)> onConsole;
    std::function<int32_t(const char* message, int32_t kind, int32_t* answer)> onAlert;
    std::function<void(VsObjectId doc, const VsPropertyList* params)> onFind;
    // Answers a search from start instead of the character at start.
    std::function<VsTextRange(const VsTextLoc& start)> findAnswer;

    // ---- What happened -----------------------------------------------------------------------
    std::vector<std::string> log;  // one line per service call
    std::vector<Alert> alerts;
    std::vector<std::string> console;  // each piece as printed
    std::vector<std::pair<VsObjectId, int32_t>> closed;
    std::vector<std::pair<VsObjectId, VsObjectId>> deleted;
    const VsClientCallbacks* registered = nullptr;
    int registerCalls = 0;
    int live = 0;  // host allocations not given back yet

    std::string consoleText() const;

    // Host memory, counted in live.
    char* newString(const std::string& s);
    void freeString(char* s);
    VsPropertyList* newPropertyList(uint32_t count);
    void freePropVal(VsPropVal& v);

    static Host* current;

  private:
    VsHostServices services_{};
    VsHost host_{};
};

}  // namespace fake
