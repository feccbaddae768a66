// A small host behind the C boundary for the authoring tests: one document of paragraphs whose
// characters carry a colour and a character tag, named objects, variables and ranged objects as
// plain property records, a scripted "Numeric" search, alerts that are recorded, and services
// that can be made to fail. Everything it hands out is allocated here and must come back through
// the release calls; the destructor counts what did not.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/host/abi.h"

class FakeHost {
  public:
    static constexpr VsObjectId kDocument = 1;

    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    const VsHostServices* services() const { return &services_; }

    // ---- Building the document ----
    VsObjectId newId() { return nextId_++; }
    // A paragraph of length characters with format tag pgfTag; the first one becomes HP_FirstPgf.
    VsObjectId addParagraph(int length, const std::string& pgfTag);
    VsObjectId addNamed(int32_t objType, const std::string& name);
    VsObjectId addColour(const std::string& name);
    VsObjectId addVarFormat(const std::string& name, bool system);
    // A variable of format at [begin, begin + length) of its paragraph; chained after the others.
    VsObjectId addVariable(VsObjectId format, VsTextLoc begin, int length = 1);
    // A ranged object over range; chained after the others.
    VsObjectId addRangedObject(VsTextRange range);

    // Text properties of single characters.
    void setCharColour(VsObjectId pgf, int offset, VsObjectId colour);
    VsObjectId charColour(VsObjectId pgf, int offset) const;
    void setCharTag(VsObjectId pgf, int offset, const std::string& tag);
    std::string charTag(VsObjectId pgf, int offset) const;

    // ---- Generic properties, keyed by (object, property); the document argument is not used ----
    std::map<std::pair<VsObjectId, int32_t>, int32_t> ints;
    std::map<std::pair<VsObjectId, int32_t>, VsObjectId> ids;
    std::map<std::pair<VsObjectId, int32_t>, std::string> strings;
    std::map<std::pair<VsObjectId, int32_t>, VsTextRange> ranges;
    std::map<std::pair<int32_t, std::string>, VsObjectId> named;

    // ---- The "Numeric" search: hits in document order; it wraps round unless told not to ----
    std::vector<VsTextRange> numericHits;
    bool searchWraps = true;
    std::vector<VsTextLoc> findStarts;

    // ---- What happened ----
    std::vector<std::string> alerts;  // every alert text, in order
    std::vector<int32_t> alertKinds;  // and its kind
    int32_t confirmAnswer = 0;        // the answer to ALERT_Confirm
    std::vector<std::string> calls;   // a line per changing call, e.g. "setMetric 7 1458 6553600"
    std::set<VsObjectId> deleted;
    int redisplays = 0;

    // ---- Fault injection: services by name that answer an error ----
    std::set<std::string> failing;

    // Allocations handed out and not yet released.
    int outstanding() const { return outstanding_; }

  private:
    friend struct FakeHostServices;
    VsHostServices services_{};
    VsObjectId nextId_ = 100;
    VsObjectId lastVar_ = 0;
    VsObjectId lastRanged_ = 0;
    std::vector<VsObjectId> paragraphs_;
    std::map<std::pair<VsObjectId, int>, VsObjectId> charColours_;
    std::map<std::pair<VsObjectId, int>, std::string> charTags_;
    int outstanding_ = 0;
};
