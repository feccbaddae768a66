// Blocks handed to the plug-in. Every block is registered with the host, so that a release call
// frees only what the host gave out, and each block only once.
#include <cstdlib>
#include <cstring>

#include "hostsim/services/services.h"

namespace hostsim::svc {
namespace {

// Builds the strings, lists and property values that the client receives, as zeroed blocks
// allocated one by one, and frees them again. Memory comes from allocate, which enters each block
// in the host's register and gives a block even for zero bytes. The functions that free a list
// take it off the register, then release what it points to, and free the list itself last because
// its pointers are still read. The Contents functions empty a struct whose own memory stays, which
// lets the setEntry functions replace a value inside a property list.
void* allocate(Host& h, size_t bytes) {
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return h.track(p);
}

// A null pointer, or one that is no longer registered, is left alone, so callers pass pointer
// fields without testing them.
void release(Host& h, void* p) {
    if (p && h.untrack(p)) std::free(p);
}

}  // namespace

// The terminating zero comes from calloc: "abc" gets 4 bytes, 3 are copied and the fourth stays 0.
char* newString(Host& h, const std::string& s) {
    auto* p = static_cast<char*>(allocate(h, s.size() + 1));
    std::memcpy(p, s.data(), s.size());
    return p;
}

VsStringList* newStringList(Host& h, const std::vector<std::string>& v) {
    auto* l = static_cast<VsStringList*>(allocate(h, sizeof(VsStringList)));
    l->len = static_cast<uint32_t>(v.size());
    l->val = static_cast<char**>(allocate(h, sizeof(char*) * v.size()));
    for (size_t i = 0; i < v.size(); ++i) l->val[i] = newString(h, v[i]);
    return l;
}

VsIntList* newIntList(Host& h, const std::vector<int32_t>& v) {
    auto* l = static_cast<VsIntList*>(allocate(h, sizeof(VsIntList)));
    l->len = static_cast<uint32_t>(v.size());
    l->val = static_cast<int32_t*>(allocate(h, sizeof(int32_t) * v.size()));
    for (size_t i = 0; i < v.size(); ++i) l->val[i] = v[i];
    return l;
}

// The entries stay zeroed, so one that was never filled can still go through freePropValContents.
VsPropertyList* newPropertyList(Host& h, size_t count) {
    auto* l = static_cast<VsPropertyList*>(allocate(h, sizeof(VsPropertyList)));
    l->len = static_cast<uint32_t>(count);
    l->val = static_cast<VsPropVal*>(allocate(h, sizeof(VsPropVal) * count));
    return l;
}

VsPropVal* newPropVal(Host& h) {
    return static_cast<VsPropVal*>(allocate(h, sizeof(VsPropVal)));
}

VsTextItemList* newTextItems(Host& h, const std::vector<VsTextItem>& items,
                             const std::vector<std::string>& texts) {
    auto* l = static_cast<VsTextItemList*>(allocate(h, sizeof(VsTextItemList)));
    l->len = static_cast<uint32_t>(items.size());
    l->val = static_cast<VsTextItem*>(allocate(h, sizeof(VsTextItem) * items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        l->val[i] = items[i];
        // The pointer copied with the struct is replaced in both cases, so the list holds no
        // pointer of the caller's. texts runs parallel to items and must reach the index of each
        // string item.
        l->val[i].text = items[i].kind == VS_TI_STRING ? newString(h, texts[i]) : nullptr;
    }
    return l;
}

void freeString(Host& h, char* s) {
    release(h, s);
}

void freeStringContents(Host& h, VsStringList& l) {
    // If val is not registered, its elements are not read, as the array may be gone already.
    if (l.val && h.untrack(l.val)) {
        for (uint32_t i = 0; i < l.len; ++i) release(h, l.val[i]);
        std::free(l.val);
    }
    l.val = nullptr;
    l.len = 0;
}

void freeStringList(Host& h, VsStringList* l) {
    if (!l || !h.untrack(l)) return;
    freeStringContents(h, *l);
    std::free(l);
}

void freeIntList(Host& h, VsIntList* l) {
    if (!l || !h.untrack(l)) return;
    release(h, l->val);
    std::free(l);
}

void freeTextItems(Host& h, VsTextItemList* l) {
    if (!l || !h.untrack(l)) return;
    if (l->val && h.untrack(l->val)) {
        for (uint32_t i = 0; i < l->len; ++i) release(h, l->val[i].text);
        std::free(l->val);
    }
    std::free(l);
}

// Both the string and the list are released whatever kind says; the one not in use is null or
// empty.
void freePropValContents(Host& h, VsPropVal* v) {
    release(h, v->name);
    v->name = nullptr;
    release(h, v->value.sval);
    v->value.sval = nullptr;
    freeStringContents(h, v->value.ssval);
}

void freePropVal(Host& h, VsPropVal* v) {
    if (!v || !h.untrack(v)) return;
    freePropValContents(h, v);
    std::free(v);
}

void freePropertyList(Host& h, VsPropertyList* l) {
    if (!l || !h.untrack(l)) return;
    if (l->val && h.untrack(l->val)) {
        for (uint32_t i = 0; i < l->len; ++i) freePropValContents(h, &l->val[i]);
        std::free(l->val);
    }
    std::free(l);
}

int32_t setEntryString(Host& h, VsPropVal* entry, const char* value) {
    if (!entry || !value) return err::kBadParam;
    release(h, entry->value.sval);
    freeStringContents(h, entry->value.ssval);
    entry->value.kind = VS_VAL_STRING;
    entry->value.sval = newString(h, value);
    return err::kOk;
}

int32_t setEntryStrings(Host& h, VsPropVal* entry, const VsStringList* value) {
    if (!entry || !value || (value->len && !value->val)) return err::kBadParam;
    // Copied before the old strings are freed, so that value may be the entry's own list, and a
    // null element is refused while the entry is still unchanged.
    std::vector<std::string> copy;
    for (uint32_t i = 0; i < value->len; ++i) {
        if (!value->val[i]) return err::kBadParam;
        copy.emplace_back(value->val[i]);
    }
    release(h, entry->value.sval);
    entry->value.sval = nullptr;
    freeStringContents(h, entry->value.ssval);
    entry->value.kind = VS_VAL_STRINGS;
    VsStringList* l = newStringList(h, copy);
    entry->value.ssval = *l;
    // Only the outer struct is dropped. Its array and strings stay registered and now belong to
    // the entry.
    h.untrack(l);
    std::free(l);
    return err::kOk;
}

int32_t setEntryName(Host& h, VsPropVal* entry, const char* name) {
    if (!entry) return err::kBadParam;
    // Copied before the release, so that name may be the entry's present name. Null clears it.
    char* copy = name ? newString(h, name) : nullptr;
    release(h, entry->name);
    entry->name = copy;
    return err::kOk;
}

}  // namespace hostsim::svc
