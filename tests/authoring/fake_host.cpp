#include "tests/authoring/fake_host.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "client/host/codes.h"

namespace {

constexpr int32_t kInvalidObject = -3;
constexpr int32_t kPropertyMissing = -4;
constexpr int32_t kNameNotFound = -20;
constexpr int32_t kInvalidParameter = -43;
constexpr int32_t kFailed = -95;

FakeHost& self(const VsHostServices* s) {
    return *static_cast<FakeHost*>(s->ctx);
}

std::string text(const VsTextRange& r) {
    return std::to_string(r.beg.obj) + ":" + std::to_string(r.beg.offset) + "-" +
           std::to_string(r.end.obj) + ":" + std::to_string(r.end.offset);
}

void freeValue(VsValue& value) {
    std::free(value.sval);
    value.sval = nullptr;
    for (uint32_t i = 0; i < value.ssval.len; ++i) std::free(value.ssval.val[i]);
    delete[] value.ssval.val;
    value.ssval = {};
}

}  // namespace

// The services, as static functions that find their host through ctx.
struct FakeHostServices {
    static bool fails(FakeHost& h, const char* name) { return h.failing.count(name) != 0; }

    static char* copy(FakeHost& h, const std::string& s) {
        ++h.outstanding_;
        return strdup(s.c_str());
    }

    template <typename T, typename Map>
    static int32_t get(FakeHost& h, const char* name, VsObjectId doc, VsObjectId obj, int32_t prop,
                       const Map& map, T* out) {
        if (fails(h, name)) return kFailed;
        if (doc != 0 && obj == 0) return kInvalidObject;
        auto it = map.find({obj, prop});
        *out = it == map.end() ? T{} : it->second;
        return 0;
    }

    static int32_t getInt(const VsHostServices* s, VsObjectId doc, VsObjectId obj, int32_t prop,
                          int32_t* out) {
        return get(self(s), "getInt", doc, obj, prop, self(s).ints, out);
    }
    static int32_t getId(const VsHostServices* s, VsObjectId doc, VsObjectId obj, int32_t prop,
                         VsObjectId* out) {
        return get(self(s), "getId", doc, obj, prop, self(s).ids, out);
    }
    static int32_t getTextRange(const VsHostServices* s, VsObjectId doc, VsObjectId obj,
                                int32_t prop, VsTextRange* out) {
        return get(self(s), "getTextRange", doc, obj, prop, self(s).ranges, out);
    }
    static int32_t getString(const VsHostServices* s, VsObjectId doc, VsObjectId obj, int32_t prop,
                             char** out) {
        FakeHost& h = self(s);
        std::string value;
        if (int32_t status = get(h, "getString", doc, obj, prop, h.strings, &value)) return status;
        *out = copy(h, value);
        return 0;
    }

    static int32_t setInt(const VsHostServices* s, VsObjectId, VsObjectId obj, int32_t prop,
                          int32_t value) {
        FakeHost& h = self(s);
        if (fails(h, "setInt")) return kFailed;
        h.ints[{obj, prop}] = value;
        h.calls.push_back("setInt " + std::to_string(obj) + " " + std::to_string(prop) + " " +
                          std::to_string(value));
        return 0;
    }
    static int32_t setMetric(const VsHostServices* s, VsObjectId, VsObjectId obj, int32_t prop,
                             int32_t value) {
        FakeHost& h = self(s);
        if (fails(h, "setMetric")) return kFailed;
        h.ints[{obj, prop}] = value;
        h.calls.push_back("setMetric " + std::to_string(obj) + " " + std::to_string(prop) + " " +
                          std::to_string(value));
        return 0;
    }
    static int32_t setString(const VsHostServices* s, VsObjectId, VsObjectId obj, int32_t prop,
                             const char* value) {
        FakeHost& h = self(s);
        if (fails(h, "setString")) return kFailed;
        h.strings[{obj, prop}] = value;
        h.calls.push_back("setString " + std::to_string(obj) + " " + std::to_string(prop) + " \"" +
                          value + "\"");
        return 0;
    }

    static int32_t getNamedObject(const VsHostServices* s, VsObjectId, int32_t type,
                                  const char* name, VsObjectId* out) {
        FakeHost& h = self(s);
        if (fails(h, "getNamedObject")) return kFailed;
        auto it = h.named.find({type, name});
        if (it == h.named.end()) return kNameNotFound;
        *out = it->second;
        return 0;
    }
    static int32_t newNamedObject(const VsHostServices* s, VsObjectId, int32_t type,
                                  const char* name, VsObjectId* out) {
        FakeHost& h = self(s);
        if (fails(h, "newNamedObject")) return kFailed;
        *out = h.addNamed(type, name);
        h.calls.push_back("newNamedObject " + std::to_string(type) + " " + name + " = " +
                          std::to_string(*out));
        return 0;
    }
    static int32_t deleteObject(const VsHostServices* s, VsObjectId, VsObjectId obj) {
        FakeHost& h = self(s);
        if (fails(h, "deleteObject")) return kFailed;
        for (auto it = h.named.begin(); it != h.named.end(); ++it) {
            if (it->second != obj) continue;
            h.named.erase(it);
            break;
        }
        h.deleted.insert(obj);
        h.calls.push_back("deleteObject " + std::to_string(obj));
        return 0;
    }
    static int32_t newAnchoredObject(const VsHostServices* s, VsObjectId, int32_t type,
                                     const char* formatName, const VsTextLoc* loc,
                                     VsObjectId* out) {
        FakeHost& h = self(s);
        if (fails(h, "newAnchoredObject")) return kFailed;
        if (type != HO_Var) return kInvalidParameter;
        auto format = h.named.find({HO_VarFmt, formatName});
        if (format == h.named.end()) return kNameNotFound;
        *out = h.addVariable(format->second, *loc);
        h.calls.push_back("newAnchoredObject " + std::string(formatName) + " at " +
                          std::to_string(loc->obj) + ":" + std::to_string(loc->offset));
        return 0;
    }

    static int32_t deleteText(const VsHostServices* s, VsObjectId, const VsTextRange* r) {
        FakeHost& h = self(s);
        if (fails(h, "deleteText")) return kFailed;
        for (int i = r->beg.offset; i < r->end.offset; ++i) {
            h.charColours_.erase({r->beg.obj, i});
            h.charTags_.erase({r->beg.obj, i});
        }
        // What follows in the paragraph moves up: characters and the objects anchored there.
        if (r->beg.obj == r->end.obj && r->end.offset > r->beg.offset) {
            int by = r->end.offset - r->beg.offset;
            shiftDown(h.charColours_, r->beg.obj, r->end.offset, by);
            shiftDown(h.charTags_, r->beg.obj, r->end.offset, by);
            for (auto& [key, range] : h.ranges) {
                if (range.beg.obj != r->beg.obj || range.beg.offset < r->end.offset) continue;
                range.beg.offset -= by;
                if (range.end.obj == range.beg.obj) range.end.offset -= by;
            }
        }
        h.calls.push_back("deleteText " + text(*r));
        return 0;
    }

    template <typename Map>
    static void shiftDown(Map& byPosition, VsObjectId pgf, int from, int by) {
        Map moved;
        for (auto it = byPosition.begin(); it != byPosition.end();) {
            if (it->first.first == pgf && it->first.second >= from) {
                moved[{pgf, it->first.second - by}] = it->second;
                it = byPosition.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [key, value] : moved) byPosition[key] = value;
    }

    static void fillValue(FakeHost& h, VsPropVal& entry, VsTextLoc loc, int32_t prop) {
        entry.prop = prop;
        if (prop == HP_Color) {
            entry.value.kind = VS_VAL_ID;
            entry.value.idval = h.charColour(loc.obj, loc.offset);
        } else {
            entry.value.kind = VS_VAL_STRING;
            entry.value.sval = strdup(h.charTag(loc.obj, loc.offset).c_str());
        }
    }

    static void applyValue(FakeHost& h, const VsTextRange& r, const VsPropVal& value) {
        for (int i = r.beg.offset; i < r.end.offset; ++i) {
            if (value.prop == HP_Color && value.value.kind == VS_VAL_ID)
                h.setCharColour(r.beg.obj, i, value.value.idval);
            if (value.prop == HP_CharTag && value.value.kind == VS_VAL_STRING)
                h.setCharTag(r.beg.obj, i, value.value.sval ? value.value.sval : "");
        }
    }

    static int32_t getTextPropVal(const VsHostServices* s, VsObjectId, const VsTextLoc* loc,
                                  int32_t prop, VsPropVal** out) {
        FakeHost& h = self(s);
        if (fails(h, "getTextPropVal")) return kFailed;
        if (prop != HP_Color && prop != HP_CharTag) return kPropertyMissing;
        auto* value = new VsPropVal{};
        fillValue(h, *value, *loc, prop);
        ++h.outstanding_;
        *out = value;
        return 0;
    }
    static int32_t setTextPropVal(const VsHostServices* s, VsObjectId, const VsTextRange* r,
                                  const VsPropVal* value) {
        FakeHost& h = self(s);
        if (fails(h, "setTextPropVal")) return kFailed;
        applyValue(h, *r, *value);
        h.calls.push_back("setTextPropVal " + text(*r) + " " + std::to_string(value->prop) + " " +
                          std::to_string(value->value.kind) + " " +
                          std::to_string(value->value.idval));
        return 0;
    }
    static int32_t getTextProps(const VsHostServices* s, VsObjectId, const VsTextLoc* loc,
                                VsPropertyList** out) {
        FakeHost& h = self(s);
        if (fails(h, "getTextProps")) return kFailed;
        auto* list = new VsPropertyList{2, new VsPropVal[2]{}};
        fillValue(h, list->val[0], *loc, HP_CharTag);
        fillValue(h, list->val[1], *loc, HP_Color);
        ++h.outstanding_;
        *out = list;
        return 0;
    }
    static int32_t setTextProps(const VsHostServices* s, VsObjectId, const VsTextRange* r,
                                const VsPropertyList* props) {
        FakeHost& h = self(s);
        if (fails(h, "setTextProps")) return kFailed;
        if (!props) return kInvalidParameter;
        for (uint32_t i = 0; i < props->len; ++i) applyValue(h, *r, props->val[i]);
        h.calls.push_back("setTextProps " + text(*r));
        return 0;
    }

    static bool isNumericSearch(const VsPropertyList* p) {
        if (!p || p->len != 1) return false;
        const VsPropVal& e = p->val[0];
        return e.prop == 13 && e.name && std::string(e.name).empty() &&
               e.value.kind == VS_VAL_STRINGS && e.value.ssval.len == 1 &&
               std::string(e.value.ssval.val[0]) == "Numeric";
    }
    static int32_t find(const VsHostServices* s, VsObjectId, const VsTextLoc* start,
                        const VsPropertyList* params, VsTextRange* out) {
        FakeHost& h = self(s);
        if (fails(h, "find")) return kFailed;
        if (!isNumericSearch(params)) return kInvalidParameter;
        h.findStarts.push_back(*start);
        auto position = [&](VsTextLoc loc) {
            int index = 0;
            while (index < int(h.paragraphs_.size()) && h.paragraphs_[index] != loc.obj) ++index;
            return std::pair(index, loc.offset);
        };
        for (const VsTextRange& hit : h.numericHits) {
            if (position(hit.beg) < position(*start)) continue;
            *out = hit;
            return 0;
        }
        *out = h.searchWraps && !h.numericHits.empty() ? h.numericHits.front() : VsTextRange{};
        return 0;
    }

    static int32_t close(const VsHostServices* s, VsObjectId obj, int32_t flags) {
        self(s).calls.push_back("close " + std::to_string(obj) + " " + std::to_string(flags));
        return 0;
    }
    static int32_t redisplay(const VsHostServices* s, VsObjectId) {
        ++self(s).redisplays;
        return 0;
    }

    static int32_t newPropertyList(const VsHostServices* s, int32_t count, VsPropertyList** out) {
        FakeHost& h = self(s);
        if (count < 0) return kInvalidParameter;
        *out = new VsPropertyList{uint32_t(count), new VsPropVal[count]{}};
        ++h.outstanding_;
        return 0;
    }
    static int32_t propValSetString(const VsHostServices*, VsPropVal* entry, const char* value) {
        freeValue(entry->value);
        entry->value.kind = VS_VAL_STRING;
        entry->value.sval = strdup(value);
        return 0;
    }
    static int32_t propValSetStrings(const VsHostServices*, VsPropVal* entry,
                                     const VsStringList* value) {
        freeValue(entry->value);
        entry->value.kind = VS_VAL_STRINGS;
        entry->value.ssval.len = value->len;
        entry->value.ssval.val = new char*[value->len];
        for (uint32_t i = 0; i < value->len; ++i) entry->value.ssval.val[i] = strdup(value->val[i]);
        return 0;
    }

    static int32_t propValSetName(const VsHostServices*, VsPropVal* entry, const char* name) {
        std::free(entry->name);
        entry->name = name ? strdup(name) : nullptr;
        return 0;
    }

    static void releaseString(const VsHostServices* s, char* value) {
        if (!value) return;
        --self(s).outstanding_;
        std::free(value);
    }
    static void releasePropVal(const VsHostServices* s, VsPropVal* value) {
        if (!value) return;
        --self(s).outstanding_;
        std::free(value->name);
        freeValue(value->value);
        delete value;
    }
    static void releasePropertyList(const VsHostServices* s, VsPropertyList* list) {
        if (!list) return;
        --self(s).outstanding_;
        for (uint32_t i = 0; i < list->len; ++i) {
            std::free(list->val[i].name);
            freeValue(list->val[i].value);
        }
        delete[] list->val;
        delete list;
    }

    static int32_t alert(const VsHostServices* s, const char* message, int32_t kind,
                         int32_t* answer) {
        FakeHost& h = self(s);
        h.alerts.push_back(message);
        h.alertKinds.push_back(kind);
        *answer = kind == ALERT_Confirm ? h.confirmAnswer : 0;
        return 0;
    }
};

FakeHost::FakeHost() {
    using S = FakeHostServices;
    services_.version = VS_HOST_SERVICES_VERSION;
    services_.size = sizeof(VsHostServices);
    services_.ctx = this;
    services_.getInt = S::getInt;
    services_.getId = S::getId;
    services_.getString = S::getString;
    services_.getTextRange = S::getTextRange;
    services_.setInt = S::setInt;
    services_.setMetric = S::setMetric;
    services_.setString = S::setString;
    services_.getNamedObject = S::getNamedObject;
    services_.newNamedObject = S::newNamedObject;
    services_.deleteObject = S::deleteObject;
    services_.newAnchoredObject = S::newAnchoredObject;
    services_.deleteText = S::deleteText;
    services_.getTextPropVal = S::getTextPropVal;
    services_.setTextPropVal = S::setTextPropVal;
    services_.getTextProps = S::getTextProps;
    services_.setTextProps = S::setTextProps;
    services_.find = S::find;
    services_.close = S::close;
    services_.redisplay = S::redisplay;
    services_.newPropertyList = S::newPropertyList;
    services_.propValSetString = S::propValSetString;
    services_.propValSetStrings = S::propValSetStrings;
    services_.propValSetName = S::propValSetName;
    services_.releaseString = S::releaseString;
    services_.releasePropVal = S::releasePropVal;
    services_.releasePropertyList = S::releasePropertyList;
    services_.alert = S::alert;
    ids[{0, HP_ActiveDocument}] = kDocument;
}

FakeHost::~FakeHost() {
    if (outstanding_ != 0)
        std::cerr << "FakeHost: " << outstanding_ << " allocations not released\n";
}

VsObjectId FakeHost::addParagraph(int, const std::string& pgfTag) {
    VsObjectId pgf = newId();
    if (paragraphs_.empty()) ids[{kDocument, HP_FirstPgf}] = pgf;
    paragraphs_.push_back(pgf);
    strings[{pgf, HP_Name}] = pgfTag;
    return pgf;
}

VsObjectId FakeHost::addNamed(int32_t objType, const std::string& name) {
    VsObjectId id = newId();
    named[{objType, name}] = id;
    return id;
}

VsObjectId FakeHost::addColour(const std::string& name) {
    return addNamed(HO_Color, name);
}

VsObjectId FakeHost::addVarFormat(const std::string& name, bool system) {
    VsObjectId format = addNamed(HO_VarFmt, name);
    strings[{format, HP_Name}] = name;
    ints[{format, HP_IsSystemFmt}] = system ? 1 : 0;
    return format;
}

VsObjectId FakeHost::addVariable(VsObjectId format, VsTextLoc begin, int length) {
    VsObjectId v = newId();
    ids[{v, HP_VarFmt}] = format;
    ranges[{v, HP_TextRange}] = {begin, {begin.obj, begin.offset + length}};
    if (lastVar_ == 0)
        ids[{kDocument, HP_FirstVar}] = v;
    else
        ids[{lastVar_, HP_NextVar}] = v;
    lastVar_ = v;
    return v;
}

VsObjectId FakeHost::addRangedObject(VsTextRange range) {
    VsObjectId x = newId();
    ranges[{x, HP_TextRange}] = range;
    if (lastRanged_ == 0)
        ids[{kDocument, HP_FirstRangedObject}] = x;
    else
        ids[{lastRanged_, HP_NextRangedObject}] = x;
    lastRanged_ = x;
    return x;
}

void FakeHost::setCharColour(VsObjectId pgf, int offset, VsObjectId colour) {
    charColours_[{pgf, offset}] = colour;
}
VsObjectId FakeHost::charColour(VsObjectId pgf, int offset) const {
    auto it = charColours_.find({pgf, offset});
    return it == charColours_.end() ? 0 : it->second;
}
void FakeHost::setCharTag(VsObjectId pgf, int offset, const std::string& tag) {
    charTags_[{pgf, offset}] = tag;
}
std::string FakeHost::charTag(VsObjectId pgf, int offset) const {
    auto it = charTags_.find({pgf, offset});
    return it == charTags_.end() ? std::string() : it->second;
}
