// The host services over the model. Each function answers 0 or a host error number and leaves
// its outputs untouched on failure; the ABI table (abi_table.cpp) wraps them for the plug-in.
#pragma once

#include <string>
#include <vector>

#include "client/host/abi.h"
#include "hostsim/host.h"
#include "hostsim/model/model.h"

namespace hostsim::svc {

// A property value of any kind, as the property table reads and writes it.
struct Value {
    enum Type { Int, Id, String, Strings, Ints, Loc, Range } type = Int;
    int32_t i = 0;
    VsObjectId id = 0;
    std::string s;
    std::vector<std::string> ss;
    std::vector<int32_t> is;
    VsTextLoc loc{};
    VsTextRange range{};
};

int32_t readProp(Host& h, VsObjectId doc, VsObjectId obj, int32_t prop, Value* out);
int32_t writeProp(Host& h, VsObjectId doc, VsObjectId obj, int32_t prop, const Value& v);

// Memory handed to the plug-in: every block is tracked, and released only once.
char* newString(Host& h, const std::string& s);
VsStringList* newStringList(Host& h, const std::vector<std::string>& v);
VsIntList* newIntList(Host& h, const std::vector<int32_t>& v);
VsPropertyList* newPropertyList(Host& h, size_t count);
VsPropVal* newPropVal(Host& h);
void freeString(Host& h, char* s);
void freeStringList(Host& h, VsStringList* l);
void freeIntList(Host& h, VsIntList* l);
void freeTextItems(Host& h, VsTextItemList* l);
void freePropValContents(Host& h, VsPropVal* v);
void freePropVal(Host& h, VsPropVal* v);
void freePropertyList(Host& h, VsPropertyList* l);
VsTextItemList* newTextItems(Host& h, const std::vector<VsTextItem>& items,
                             const std::vector<std::string>& texts);
int32_t setEntryString(Host& h, VsPropVal* entry, const char* value);
int32_t setEntryStrings(Host& h, VsPropVal* entry, const VsStringList* value);
int32_t setEntryName(Host& h, VsPropVal* entry, const char* name);

// Text.
struct Place {
    Paragraph* pgf = nullptr;
    int offset = 0;
};
int32_t resolve(Host& h, Document& d, const VsTextLoc& loc, Place* out);
int32_t getText(Host& h, VsObjectId doc, VsObjectId obj, int32_t mask, VsTextItemList** out);
int32_t getTextForRange(Host& h, VsObjectId doc, const VsTextRange& r, int32_t mask,
                        VsTextItemList** out);
int32_t addText(Host& h, VsObjectId doc, const VsTextLoc& loc, const char* text, VsTextLoc* after);
int32_t deleteText(Host& h, VsObjectId doc, const VsTextRange& r);
int32_t getTextPropVal(Host& h, VsObjectId doc, const VsTextLoc& loc, int32_t prop,
                       VsPropVal** out);
int32_t setTextPropVal(Host& h, VsObjectId doc, const VsTextRange& r, const VsPropVal& v);
int32_t getTextProps(Host& h, VsObjectId doc, const VsTextLoc& loc, VsPropertyList** out);
int32_t setTextProps(Host& h, VsObjectId doc, const VsTextRange& r, const VsPropertyList& l);
int32_t find(Host& h, VsObjectId doc, const VsTextLoc& start, const VsPropertyList* params,
             VsTextRange* out);
int32_t newAnchoredObject(Host& h, VsObjectId doc, int32_t type, const char* format,
                          const VsTextLoc& loc, VsObjectId* out);

// Objects.
int32_t getNamedObject(Host& h, VsObjectId doc, int32_t type, const char* name, VsObjectId* out);
int32_t newNamedObject(Host& h, VsObjectId doc, int32_t type, const char* name, VsObjectId* out);
int32_t deleteObject(Host& h, VsObjectId doc, VsObjectId obj);

// Tables.
int32_t newTable(Host& h, VsObjectId doc, const char* format, int32_t columns, int32_t body,
                 int32_t heading, int32_t footing, const VsTextLoc& loc, VsObjectId* out);
int32_t addRows(Host& h, VsObjectId doc, VsObjectId refRow, int32_t position, int32_t count);
int32_t selectTableCells(Host& h, VsObjectId doc, VsObjectId table, int32_t top, int32_t bottom,
                         int32_t left, int32_t right);
// The table sorter client: sorts the rows of the active document's table selection.
int32_t tableSort(Host& h, const std::string& argument);

// Documents.
int32_t getOpenDefaults(Host& h, VsPropertyList** out);
int32_t open(Host& h, const char* path, const VsPropertyList* params, VsPropertyList** ret,
             VsObjectId* out);
int32_t checkStatus(Host& h, const VsPropertyList* ret, int32_t bit, int32_t* out);
int32_t newCustomDocument(Host& h, const int32_t page[10], VsObjectId* out);
int32_t close(Host& h, VsObjectId obj, int32_t flags);

// User interface.
int32_t openResource(Host& h, int32_t type, const char* name, VsObjectId* out);
int32_t modalDialog(Host& h, int32_t number, VsObjectId dialog);
int32_t dialogItem(Host& h, VsObjectId dialog, int32_t index, VsObjectId* out);
int32_t defineMenu(Host& h, VsObjectId parent, const char* tag, const char* label, VsObjectId* out);
int32_t defineCommand(Host& h, int32_t number, VsObjectId menu, const char* tag, const char* label,
                      const char* shortcut, VsObjectId* out);

// The ABI table for a host.
void fillServiceTable(VsHostServices* table, Host* host);

// Status bits of open's return list.
inline constexpr int kStatusMissingGraphics = 47, kStatusMissingText = 50;

// Makes the selection valid again after text or objects changed.
void repairSelection(Model& m, Document& d);

}  // namespace hostsim::svc
