/*
 * The host boundary: the C interface between the desktop-publishing host and the varsync plug-in.
 *
 * This is the only header that the plug-in and hostsim share. It is plain C: fixed-width integers,
 * UTF-8 strings, plain structs. No C++ type, exception or STL object crosses it.
 *
 * Rules every member follows:
 *  - Every host service returns an int32_t status: 0 on success, or the host's (negative) error
 *    number on failure (-2 invalid document, -3 invalid object, -4 property missing, -5 wrong
 *    function, -20 name not found, -32 same name exists, -43 invalid parameter, -95 not found,
 * ...). Results come back through the out parameters, which are left untouched on failure.
 *  - Memory is released by the side that allocated it. Everything a host service hands out (a
 *    string, a list) belongs to the caller, who gives it back with the matching release call of
 *    the host; the plug-in never frees host memory. Everything the plug-in passes in (`const`
 *    arguments) stays the plug-in's: the host reads it during the call and keeps a copy if it
 *    needs one.
 *  - A property list made by the host (newPropertyList, getOpenDefaults, getTextProps) may be
 *    changed in place by the caller for its scalar fields (codes, kinds, ints, ids); a string or
 *    string-list payload of such a list is changed only through propValSetString and
 *    propValSetStrings, so that the host's allocator stays the owner.
 *  - The structs are versioned: `version` first, so that a struct can grow at its end without
 *    breaking older peers.
 */
#ifndef VARSYNC_CLIENT_HOST_ABI_H
#define VARSYNC_CLIENT_HOST_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define VS_CALL __cdecl
#define VS_EXPORT_CALL __stdcall
#else
#define VS_CALL
#define VS_EXPORT_CALL
#endif

/* ---- Values ------------------------------------------------------------------------------ */

/* Identifier of any host object; 0 means none. Document 0 with object 0 is the application. */
typedef uint32_t VsObjectId;

/* A place in a text: an object with text (paragraph, cell, ...) and an offset in characters. */
typedef struct VsTextLoc {
    VsObjectId obj;
    int32_t offset;
} VsTextLoc;

/* A range of text; a begin object of 0 means an empty range (what a failed search answers). */
typedef struct VsTextRange {
    VsTextLoc beg;
    VsTextLoc end;
} VsTextRange;

typedef struct VsStringList {
    uint32_t len;
    char** val;
} VsStringList;

typedef struct VsIntList {
    uint32_t len;
    int32_t* val;
} VsIntList;

/* One item of a text: its offset, one VS_TI_ kind bit, and a payload (text or anchored object). */
typedef struct VsTextItem {
    int32_t offset;
    int32_t kind;
    char* text;     /* VS_TI_STRING: the run of text; NULL otherwise */
    VsObjectId obj; /* the anchors: the anchored object; 0 otherwise */
} VsTextItem;

typedef struct VsTextItemList {
    uint32_t len;
    VsTextItem* val;
} VsTextItemList;

/* Value kinds of a property value. */
#define VS_VAL_INT 1
#define VS_VAL_STRING 3
#define VS_VAL_ID 4
#define VS_VAL_STRINGS 6

typedef struct VsValue {
    int32_t kind;       /* one of VS_VAL_ */
    int32_t ival;       /* VS_VAL_INT */
    char* sval;         /* VS_VAL_STRING */
    VsObjectId idval;   /* VS_VAL_ID */
    VsStringList ssval; /* VS_VAL_STRINGS */
} VsValue;

/* A property value: code, optional name, value. */
typedef struct VsPropVal {
    int32_t prop;
    char* name; /* NULL or a string */
    VsValue value;
} VsPropVal;

typedef struct VsPropertyList {
    uint32_t len;
    VsPropVal* val;
} VsPropertyList;

/* Text-item kinds (bits of the mask of getText and getTextForRange). */
#define VS_TI_STRING 0x1
#define VS_TI_FRAME_ANCHOR 0x800
#define VS_TI_FN_ANCHOR 0x1000
#define VS_TI_TBL_ANCHOR 0x2000
#define VS_TI_MARKER_ANCHOR 0x4000

/* The end of an object's text, as a text offset. */
#define VS_OFFSET_END 0x50000000

/* ---- The host's services ---------------------------------------------------------------- */

/* Id under which getInterface answers a VsHostServices. */
#define VS_HOST_SERVICES_ID "varsync.host.services"
#define VS_HOST_SERVICES_VERSION 1

typedef struct VsHostServices VsHostServices;

struct VsHostServices {
    uint32_t version; /* VS_HOST_SERVICES_VERSION */
    void* ctx;        /* the host's own; the plug-in passes `self` back unchanged */

    /* Properties: (document, object, property code). */
    int32_t(VS_CALL* getInt)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                             int32_t prop, int32_t* out);
    int32_t(VS_CALL* getId)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                            int32_t prop, VsObjectId* out);
    /* *out is released with releaseString. */
    int32_t(VS_CALL* getString)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                int32_t prop, char** out);
    /* *out is released with releaseStringList. */
    int32_t(VS_CALL* getStrings)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                 int32_t prop, VsStringList** out);
    /* *out is released with releaseIntList. */
    int32_t(VS_CALL* getInts)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                              int32_t prop, VsIntList** out);
    int32_t(VS_CALL* getTextLoc)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                 int32_t prop, VsTextLoc* out);
    int32_t(VS_CALL* getTextRange)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                   int32_t prop, VsTextRange* out);
    int32_t(VS_CALL* setInt)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                             int32_t prop, int32_t value);
    int32_t(VS_CALL* setMetric)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                int32_t prop, int32_t value);
    int32_t(VS_CALL* setString)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                int32_t prop, const char* value);
    int32_t(VS_CALL* setStrings)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                 int32_t prop, const VsStringList* value);
    int32_t(VS_CALL* setInts)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                              int32_t prop, const VsIntList* value);

    /* Named and anchored objects. */
    int32_t(VS_CALL* getNamedObject)(const VsHostServices* self, VsObjectId doc, int32_t objType,
                                     const char* name, VsObjectId* out);
    int32_t(VS_CALL* newNamedObject)(const VsHostServices* self, VsObjectId doc, int32_t objType,
                                     const char* name, VsObjectId* out);
    int32_t(VS_CALL* deleteObject)(const VsHostServices* self, VsObjectId doc, VsObjectId obj);
    int32_t(VS_CALL* newAnchoredObject)(const VsHostServices* self, VsObjectId doc, int32_t objType,
                                        const char* formatName, const VsTextLoc* loc,
                                        VsObjectId* out);

    /* Text. Item lists are released with releaseTextItems. */
    int32_t(VS_CALL* getText)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                              int32_t mask, VsTextItemList** out);
    int32_t(VS_CALL* getTextForRange)(const VsHostServices* self, VsObjectId doc,
                                      const VsTextRange* range, int32_t mask, VsTextItemList** out);
    /* *after (may be NULL) receives the location just after the inserted text. */
    int32_t(VS_CALL* addText)(const VsHostServices* self, VsObjectId doc, const VsTextLoc* loc,
                              const char* text, VsTextLoc* after);
    int32_t(VS_CALL* deleteText)(const VsHostServices* self, VsObjectId doc,
                                 const VsTextRange* range);
    /* *out is released with releasePropVal. */
    int32_t(VS_CALL* getTextPropVal)(const VsHostServices* self, VsObjectId doc,
                                     const VsTextLoc* loc, int32_t prop, VsPropVal** out);
    int32_t(VS_CALL* setTextPropVal)(const VsHostServices* self, VsObjectId doc,
                                     const VsTextRange* range, const VsPropVal* value);
    /* *out is released with releasePropertyList. */
    int32_t(VS_CALL* getTextProps)(const VsHostServices* self, VsObjectId doc, const VsTextLoc* loc,
                                   VsPropertyList** out);
    int32_t(VS_CALL* setTextProps)(const VsHostServices* self, VsObjectId doc,
                                   const VsTextRange* range, const VsPropertyList* props);
    /* *out is the first hit from start on; a begin object of 0 when nothing was found. */
    int32_t(VS_CALL* find)(const VsHostServices* self, VsObjectId doc, const VsTextLoc* start,
                           const VsPropertyList* params, VsTextRange* out);

    /* Tables. formatName may be NULL (no table format). */
    int32_t(VS_CALL* newTable)(const VsHostServices* self, VsObjectId doc, const char* formatName,
                               int32_t columns, int32_t bodyRows, int32_t headingRows,
                               int32_t footingRows, const VsTextLoc* loc, VsObjectId* out);
    int32_t(VS_CALL* addRows)(const VsHostServices* self, VsObjectId doc, VsObjectId refRow,
                              int32_t position, int32_t count);
    int32_t(VS_CALL* selectTableCells)(const VsHostServices* self, VsObjectId doc, VsObjectId table,
                                       int32_t topRow, int32_t bottomRow, int32_t leftColumn,
                                       int32_t rightColumn);

    /* Documents and books. */
    /* *out is released with releasePropertyList. */
    int32_t(VS_CALL* getOpenDefaults)(const VsHostServices* self, VsPropertyList** out);
    /* *returnParams (released with releasePropertyList) is set whenever the call gets that far,
       also when the open fails. */
    int32_t(VS_CALL* open)(const VsHostServices* self, const char* path,
                           const VsPropertyList* params, VsPropertyList** returnParams,
                           VsObjectId* out);
    int32_t(VS_CALL* checkStatus)(const VsHostServices* self, const VsPropertyList* returnParams,
                                  int32_t bit, int32_t* out);
    int32_t(VS_CALL* userCancelled)(const VsHostServices* self, int32_t* out);
    int32_t(VS_CALL* newCustomDocument)(const VsHostServices* self, int32_t width, int32_t height,
                                        int32_t columns, int32_t columnGap, int32_t top,
                                        int32_t bottom, int32_t left, int32_t right,
                                        int32_t sidedness, int32_t visible, VsObjectId* out);
    int32_t(VS_CALL* close)(const VsHostServices* self, VsObjectId obj, int32_t flags);
    int32_t(VS_CALL* redisplay)(const VsHostServices* self, VsObjectId doc);

    /* Property lists. */
    /* *out answers the entry's index, or -4 when the code is absent (the call itself succeeds). */
    int32_t(VS_CALL* getPropIndex)(const VsHostServices* self, const VsPropertyList* list,
                                   int32_t code, int32_t* out);
    /* A list of count zeroed entries; released with releasePropertyList. */
    int32_t(VS_CALL* newPropertyList)(const VsHostServices* self, int32_t count,
                                      VsPropertyList** out);
    /* Set a host-owned entry's value to a copy of the string / strings (kind set accordingly). */
    int32_t(VS_CALL* propValSetString)(const VsHostServices* self, VsPropVal* entry,
                                       const char* value);
    int32_t(VS_CALL* propValSetStrings)(const VsHostServices* self, VsPropVal* entry,
                                        const VsStringList* value);

    /* Release calls: each takes what the host handed out; NULL is allowed and does nothing. */
    void(VS_CALL* releaseString)(const VsHostServices* self, char* value);
    void(VS_CALL* releaseStringList)(const VsHostServices* self, VsStringList* value);
    void(VS_CALL* releaseIntList)(const VsHostServices* self, VsIntList* value);
    void(VS_CALL* releaseTextItems)(const VsHostServices* self, VsTextItemList* value);
    void(VS_CALL* releasePropVal)(const VsHostServices* self, VsPropVal* value);
    void(VS_CALL* releasePropertyList)(const VsHostServices* self, VsPropertyList* value);

    /* User interface. */
    /* *answer: 0 when the user accepted. */
    int32_t(VS_CALL* alert)(const VsHostServices* self, const char* message, int32_t kind,
                            int32_t* answer);
    /* *answer: 0 when a file was chosen, then *path (releaseString) holds it; non-zero cancelled.
     */
    int32_t(VS_CALL* chooseFile)(const VsHostServices* self, const char* title,
                                 const char* directory, const char* initial, int32_t mode,
                                 const char* helpLink, char** path, int32_t* answer);
    /* *answer: 0 when confirmed, then *text (releaseString) holds the answer; non-zero cancelled.
     */
    int32_t(VS_CALL* promptString)(const VsHostServices* self, const char* message,
                                   const char* initial, char** text, int32_t* answer);
    /* The host asks the client's GetResource callback for the resources of that name. */
    int32_t(VS_CALL* openResource)(const VsHostServices* self, int32_t objType, const char* name,
                                   VsObjectId* out);
    /* Runs the dialog; DialogEvent callbacks arrive with dialogNumber while it waits. */
    int32_t(VS_CALL* modalDialog)(const VsHostServices* self, int32_t dialogNumber,
                                  VsObjectId dialog);
    int32_t(VS_CALL* dialogItem)(const VsHostServices* self, VsObjectId dialog, int32_t index,
                                 VsObjectId* out);
    int32_t(VS_CALL* defineMenu)(const VsHostServices* self, VsObjectId parent, const char* tag,
                                 const char* label, VsObjectId* out);
    int32_t(VS_CALL* defineCommand)(const VsHostServices* self, int32_t number, VsObjectId menu,
                                    const char* tag, const char* label, const char* shortcut,
                                    VsObjectId* out);
    int32_t(VS_CALL* callClient)(const VsHostServices* self, const char* client,
                                 const char* argument);
    /* Writes a finished text (no formatting happens here) to the host's console window. */
    int32_t(VS_CALL* consolePrint)(const VsHostServices* self, const char* text);
};

/* ---- The plug-in's callbacks ------------------------------------------------------------- */

#define VS_CLIENT_CALLBACKS_VERSION 1

/* A resource answered by GetResource: the bytes stay valid as long as the plug-in is loaded. */
typedef struct VsResource {
    const void* data;
    uint32_t size;
} VsResource;

/* The seven callbacks, in this order. Each answers 0 for success. */
typedef struct VsClientCallbacks {
    uint32_t version; /* VS_CLIENT_CALLBACKS_VERSION */
    int32_t(VS_CALL* initialize)(int32_t kind);
    int32_t(VS_CALL* quit)(void);
    int32_t(VS_CALL* command)(int32_t number);
    int32_t(VS_CALL* message)(int32_t a, int32_t b, int32_t c);
    int32_t(VS_CALL* dialogEvent)(int32_t dialogNumber, int32_t item, int32_t modifiers);
    int32_t(VS_CALL* notify)(int32_t code, VsObjectId doc, const char* text, int32_t value);
    /* type 5 or 500: the resource bytes of that name; type 0: the plug-in's own file path (a
       zero-terminated string; size without the terminator). Non-zero when there is no such
       resource. */
    int32_t(VS_CALL* getResource)(uint16_t type, const char* name, VsResource* out);
} VsClientCallbacks;

/* ---- Connecting --------------------------------------------------------------------------- */

#define VS_HOST_VERSION 1

typedef struct VsHost VsHost;

struct VsHost {
    uint32_t version; /* VS_HOST_VERSION */
    void* ctx;        /* the host's own */
    /* The interface of that id, or NULL when the host does not offer it. */
    const void*(VS_CALL* getInterface)(const VsHost* self, const char* id);
    /* Registers the plug-in's callbacks; the table must stay valid while the plug-in is loaded. */
    int32_t(VS_CALL* registerClient)(const VsHost* self, const VsClientCallbacks* callbacks);
};

/* The plug-in's one export. module: the plug-in's own module handle (HMODULE on Windows);
   protocolVersion and reserved belong to the connection protocol (VS_HOST_VERSION, NULL).
   Answers 0 when connected, -1 when host is NULL or offers no VsHostServices. */
typedef int32_t(VS_EXPORT_CALL* VsApiClientInitFn)(void* module, const VsHost* host,
                                                   int32_t protocolVersion, void* reserved);

#define VS_CLIENT_INIT_NAME "ApiClientInit"
#if defined(_WIN32)
#define VS_CLIENT_INIT_SYMBOL "_ApiClientInit@16"
#else
#define VS_CLIENT_INIT_SYMBOL "ApiClientInit"
#endif

#ifdef __cplusplus
}
#endif

#endif /* VARSYNC_CLIENT_HOST_ABI_H */
