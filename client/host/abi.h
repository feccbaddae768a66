/*
 * The host boundary: the C interface between the desktop-publishing host and the varsync plug-in.
 *
 * This is the only header that the plug-in and hostsim share, and the contract an adapter for
 * another host is written from. It is plain C: fixed-width integers, UTF-8 strings, plain structs.
 * No C++ type, exception or STL object crosses it. Read top to bottom it gives, in this order:
 *
 * Connecting
 *  - The host loads the plug-in and calls its one export, ApiClientInit (at the end of this
 *    header), with VS_PROTOCOL_VERSION and its VsHost. The plug-in answers -1 without calling
 *    anything when the protocol is another one or the VsHost is too old or too short; otherwise it
 *    asks getInterface for VS_HOST_SERVICES_ID, refuses (-1, no further call) a services table
 *    that is too old or too short, and registers its VsClientCallbacks. The host in turn refuses
 *    (registerClient answers -43) a callbacks table that is too old or too short.
 *
 * Versions and sizes
 *  - The three tables (VsHost, VsHostServices, VsClientCallbacks) begin with `version` and
 *    `size`: the version of the member set the offering side was built with, and sizeof the table
 *    as it compiled it. A table grows only at its end: a later version appends members, each under
 *    a comment naming the version that added it, and never moves, removes or retypes one. A change
 *    that cannot be made by appending gets a new interface id (VS_HOST_SERVICES_ID "/2") or a new
 *    protocol version, never a reshaped table.
 *  - A reader accepts a table whose version and size reach the version it needs
 *    (VS_TABLE_USABLE) and calls a member only when the size covers it and the pointer is set
 *    (VS_TABLE_HAS); a member past the size counts as missing, whatever the memory behind holds.
 *    A table longer than the reader knows (a newer peer) is accepted; the members it does not
 *    know are left alone.
 *  - The element structs that cross in arrays (VsTextItem, VsPropVal, VsValue) and the list heads
 *    (VsStringList, VsIntList, VsTextItemList, VsPropertyList) are fixed for a protocol version:
 *    arrays are stepped through by sizeof, so they cannot grow. New information comes as a new
 *    kind code (VS_VAL_, VS_TI_), which a reader that does not know it skips and a host answers
 *    with -43, or through a new service.
 *
 * Status and outputs
 *  - Every host service returns an int32_t status: 0 on success, or the host's (negative) error
 *    number on failure (-1 host not reachable, -2 invalid document, -3 invalid object, -4 property
 *    missing, -5 wrong function, -20 name not found, -32 same name exists, -43 invalid parameter,
 *    -95 not found, ...). Results come back through the out parameters, which are left untouched
 *    on failure (the one exception: find's empty range with -95): a failed call hands nothing
 *    out. NULL for a required pointer answers -43.
 *
 * Ownership
 *  - Memory is released by the side that allocated it. Everything a host service hands out (a
 *    string, a list, a property value) belongs to the caller, who gives it back with the release
 *    call the member names; the plug-in never frees host memory, and never hands host memory
 *    back inside structures of its own.
 *  - Everything the plug-in passes in (`const` arguments) stays the plug-in's: the host reads it
 *    during the call only and keeps a copy of what it needs.
 *  - A property list made by the host (newPropertyList, getOpenDefaults, getTextProps) may be
 *    changed in place by the caller for its scalar fields (codes, kinds, ints, ids); its strings
 *    (the name, a string or string-list payload) are changed only through propValSetName,
 *    propValSetString and propValSetStrings, so that the host's allocator stays their owner.
 *  - Lifetime: the VsHost, the VsHostServices that getInterface answers and their ctx stay valid
 *    and unchanged from ApiClientInit until the plug-in is unloaded; the plug-in keeps the
 *    pointers and reads the tables on every call. The plug-in's VsClientCallbacks and the bytes
 *    of every VsResource stay valid for as long as the plug-in is loaded.
 *
 * Threads and re-entrancy
 *  - Everything happens on the host's one user-interface thread. The host calls one callback at a
 *    time; the plug-in calls the host only from inside ApiClientInit (there only getInterface and
 *    registerClient) or a callback, on that thread, never after that call has returned.
 *  - Services that wait for the user (alert, chooseFile, promptString, modalDialog) return when
 *    the user has answered. modalDialog delivers the dialog's DialogEvent callbacks while it
 *    waits: they arrive nested inside the Command that called it, and a DialogEvent may call any
 *    service, a further modalDialog included (it runs nested and returns first).
 *  - The host delivers no Command, Initialize or Quit while a callback of the plug-in is running
 *    (inside modalDialog or any other service). One that arrives all the same is ignored: it
 *    answers 0 and does nothing, and the running command goes on undisturbed.
 *  - Release calls may be made at any time while connected, and never fail.
 *
 * Strings
 *  - Every char* is a zero-terminated UTF-8 string (no U+0000 inside, no BOM) in both directions:
 *    names, texts, paths, messages. An adapter for a host that works in another code page
 *    converts each string in and out at the boundary; a host answers -43 and changes nothing for a
 *    string that is not valid UTF-8. Text offsets (VsTextLoc) count characters, not bytes.
 *
 * Calling conventions
 *  - Services and callbacks are __cdecl on 32-bit Windows (VS_CALL); ApiClientInit is __stdcall
 *    and exported under its decorated name only, "_ApiClientInit@16" (four 4-byte arguments).
 *  - Arguments and fields are 32-bit integers (int32_t, uint32_t, VsObjectId) and pointers only:
 *    no 8- or 16-bit integer, bool, enum, float or struct passes by value, so that no caller
 *    depends on how another compiler widens or passes them. Structs use natural alignment (no
 *    packing); pointer members make them differ between a 32- and a 64-bit build, which is why
 *    each side states its own size.
 */
#ifndef VARSYNC_CLIENT_HOST_ABI_H
#define VARSYNC_CLIENT_HOST_ABI_H

#include <stddef.h>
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

/* The connection protocol that ApiClientInit speaks. 2: every table begins with version and size
   (protocol 1 had tables without a size; it is refused). */
#define VS_PROTOCOL_VERSION 2

/* ---- Versions and sizes ------------------------------------------------------------------- */

/* The bytes a table must span for `member` of struct `type` to be in it. */
#define VS_SIZE_THROUGH(type, member) (offsetof(type, member) + sizeof(((type*)0)->member))

/* Non-zero when the table (a pointer, may be NULL) is at least of version minVersion and spans at
   least minSize bytes: what a reader checks once, before it uses the table at all. */
#define VS_TABLE_USABLE(table, minVersion, minSize)                   \
    ((table) != NULL && (table)->version >= (uint32_t)(minVersion) && \
     (table)->size >= (uint32_t)(minSize))

/* Non-zero when the table spans `member` of its struct `type` and the member is set: what a reader
   checks before each call of a member that a later version added. */
#define VS_TABLE_HAS(table, type, member) \
    ((table)->size >= VS_SIZE_THROUGH(type, member) && (table)->member != NULL)

/* ---- Values ------------------------------------------------------------------------------ */

/* Identifier of any host object; 0 means none. Document 0 with object 0 is the application. An id
   names the same object for as long as the object exists. */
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

/* len strings; val is NULL only when len is 0, and no entry is NULL. */
typedef struct VsStringList {
    uint32_t len;
    char** val;
} VsStringList;

/* len integers; val is NULL only when len is 0. */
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

/* len items in text order; val is NULL only when len is 0. */
typedef struct VsTextItemList {
    uint32_t len;
    VsTextItem* val;
} VsTextItemList;

/* Value kinds of a property value. */
#define VS_VAL_INT 1
#define VS_VAL_STRING 3
#define VS_VAL_ID 4
#define VS_VAL_STRINGS 6

/* A value of one kind; only the field of that kind counts, the others are 0 / NULL / empty. */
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
    char* name; /* NULL or a string; in a host-made list set only through propValSetName */
    VsValue value;
} VsPropVal;

/* len entries; val is NULL only when len is 0. */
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

/* Each service takes the table it was read from as `self`, answers a status (0 or an error
   number) and is callable inside any callback (see Threads and re-entrancy above). */
struct VsHostServices {
    uint32_t version; /* VS_HOST_SERVICES_VERSION of the host's build */
    uint32_t size;    /* sizeof(VsHostServices) of the host's build */
    void* ctx;        /* the host's own; the plug-in passes `self` back unchanged */

    /* ---- Version 1 ---- */

    /* Properties: (document, object, property code); -4 when the object has no such property,
       -5 when it has one of another value kind than the call. */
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
    /* The setters: -6 for a read-only property, -7 for a value out of its range. */
    int32_t(VS_CALL* setInt)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                             int32_t prop, int32_t value);
    /* As setInt, for a metric (a length in 1/65536 point). */
    int32_t(VS_CALL* setMetric)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                int32_t prop, int32_t value);
    int32_t(VS_CALL* setString)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                int32_t prop, const char* value);
    int32_t(VS_CALL* setStrings)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                 int32_t prop, const VsStringList* value);
    int32_t(VS_CALL* setInts)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                              int32_t prop, const VsIntList* value);

    /* Named and anchored objects. */
    /* *out: the object of that type and name; -20 when there is none. */
    int32_t(VS_CALL* getNamedObject)(const VsHostServices* self, VsObjectId doc, int32_t objType,
                                     const char* name, VsObjectId* out);
    /* *out: a new object of that type and name; -32 when one exists. */
    int32_t(VS_CALL* newNamedObject)(const VsHostServices* self, VsObjectId doc, int32_t objType,
                                     const char* name, VsObjectId* out);
    /* Deletes the object (and what it owns); -17 when it cannot be deleted. */
    int32_t(VS_CALL* deleteObject)(const VsHostServices* self, VsObjectId doc, VsObjectId obj);
    /* *out: a new object of that type and format anchored at *loc. */
    int32_t(VS_CALL* newAnchoredObject)(const VsHostServices* self, VsObjectId doc, int32_t objType,
                                        const char* formatName, const VsTextLoc* loc,
                                        VsObjectId* out);

    /* Text. Item lists are released with releaseTextItems. */
    /* *out: the object's text items whose kind is in mask, in text order. */
    int32_t(VS_CALL* getText)(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                              int32_t mask, VsTextItemList** out);
    /* *out: the items of the range whose kind is in mask, in text order. */
    int32_t(VS_CALL* getTextForRange)(const VsHostServices* self, VsObjectId doc,
                                      const VsTextRange* range, int32_t mask, VsTextItemList** out);
    /* Inserts text at *loc; *after (may be NULL) receives the location just after it. */
    int32_t(VS_CALL* addText)(const VsHostServices* self, VsObjectId doc, const VsTextLoc* loc,
                              const char* text, VsTextLoc* after);
    int32_t(VS_CALL* deleteText)(const VsHostServices* self, VsObjectId doc,
                                 const VsTextRange* range);
    /* *out: the value of the text property at *loc; released with releasePropVal. */
    int32_t(VS_CALL* getTextPropVal)(const VsHostServices* self, VsObjectId doc,
                                     const VsTextLoc* loc, int32_t prop, VsPropVal** out);
    /* Sets one text property over the range. */
    int32_t(VS_CALL* setTextPropVal)(const VsHostServices* self, VsObjectId doc,
                                     const VsTextRange* range, const VsPropVal* value);
    /* *out: every text property at *loc; released with releasePropertyList. */
    int32_t(VS_CALL* getTextProps)(const VsHostServices* self, VsObjectId doc, const VsTextLoc* loc,
                                   VsPropertyList** out);
    /* Sets each property of the list over the range. */
    int32_t(VS_CALL* setTextProps)(const VsHostServices* self, VsObjectId doc,
                                   const VsTextRange* range, const VsPropertyList* props);
    /* *out is the first hit from start on. Nothing found answers -95 and sets *out to the empty
       range (begin object 0): the one failure that writes its output. */
    int32_t(VS_CALL* find)(const VsHostServices* self, VsObjectId doc, const VsTextLoc* start,
                           const VsPropertyList* params, VsTextRange* out);

    /* Tables. formatName may be NULL (no table format); a row count of -1 takes the format's. */
    int32_t(VS_CALL* newTable)(const VsHostServices* self, VsObjectId doc, const char* formatName,
                               int32_t columns, int32_t bodyRows, int32_t headingRows,
                               int32_t footingRows, const VsTextLoc* loc, VsObjectId* out);
    /* Adds count rows next to refRow (position: 1241 below, 1240 above), in refRow's part. */
    int32_t(VS_CALL* addRows)(const VsHostServices* self, VsObjectId doc, VsObjectId refRow,
                              int32_t position, int32_t count);
    /* Selects the cells of the rows and columns given (0-based, inclusive). */
    int32_t(VS_CALL* selectTableCells)(const VsHostServices* self, VsObjectId doc, VsObjectId table,
                                       int32_t topRow, int32_t bottomRow, int32_t leftColumn,
                                       int32_t rightColumn);

    /* Documents and books. */
    /* *out: the host's default open parameters; released with releasePropertyList. */
    int32_t(VS_CALL* getOpenDefaults)(const VsHostServices* self, VsPropertyList** out);
    /* On success *out is the document or book and *returnParams (may be NULL; released with
       releasePropertyList) its open status. On failure both stay untouched: nothing is handed
       out. */
    int32_t(VS_CALL* open)(const VsHostServices* self, const char* path,
                           const VsPropertyList* params, VsPropertyList** returnParams,
                           VsObjectId* out);
    /* *out: 1 when the status bit is set in open's return parameters, else 0. */
    int32_t(VS_CALL* checkStatus)(const VsHostServices* self, const VsPropertyList* returnParams,
                                  int32_t bit, int32_t* out);
    /* *out: non-zero when the user has asked to stop the running command. */
    int32_t(VS_CALL* userCancelled)(const VsHostServices* self, int32_t* out);
    /* *out: a new document (metrics in 1/65536 point; sidedness; visible 0 or 1). */
    int32_t(VS_CALL* newCustomDocument)(const VsHostServices* self, int32_t width, int32_t height,
                                        int32_t columns, int32_t columnGap, int32_t top,
                                        int32_t bottom, int32_t left, int32_t right,
                                        int32_t sidedness, int32_t visible, VsObjectId* out);
    /* Closes a document, book or dialog; flags bit 1 closes a changed document unsaved (without
       it: -8). A dialog closed while modalDialog runs it goes when that run ends. */
    int32_t(VS_CALL* close)(const VsHostServices* self, VsObjectId obj, int32_t flags);
    /* Redraws the document. */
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
    /* Sets a host-owned entry's name to a copy of name; NULL takes the name away. */
    int32_t(VS_CALL* propValSetName)(const VsHostServices* self, VsPropVal* entry,
                                     const char* name);

    /* Release calls: each takes what the host handed out; NULL is allowed and does nothing. */
    void(VS_CALL* releaseString)(const VsHostServices* self, char* value);
    void(VS_CALL* releaseStringList)(const VsHostServices* self, VsStringList* value);
    void(VS_CALL* releaseIntList)(const VsHostServices* self, VsIntList* value);
    void(VS_CALL* releaseTextItems)(const VsHostServices* self, VsTextItemList* value);
    void(VS_CALL* releasePropVal)(const VsHostServices* self, VsPropVal* value);
    void(VS_CALL* releasePropertyList)(const VsHostServices* self, VsPropertyList* value);

    /* User interface. Each waits for the user; see Threads and re-entrancy. */
    /* Shows message; kind 0 a question (OK / Cancel), 3 a note, 4 yes or no. *answer: 0 when the
       user accepted (OK, yes; always for a note). */
    int32_t(VS_CALL* alert)(const VsHostServices* self, const char* message, int32_t kind,
                            int32_t* answer);
    /* *answer: 0 when a file was chosen, then *path (releaseString) holds it. When the user
       cancels the call still succeeds, *answer is non-zero and *path stays untouched. */
    int32_t(VS_CALL* chooseFile)(const VsHostServices* self, const char* title,
                                 const char* directory, const char* initial, int32_t mode,
                                 const char* helpLink, char** path, int32_t* answer);
    /* *answer: 0 when confirmed, then *text (releaseString) holds the answer. When the user
       cancels the call still succeeds, *answer is non-zero and *text stays untouched. */
    int32_t(VS_CALL* promptString)(const VsHostServices* self, const char* message,
                                   const char* initial, char** text, int32_t* answer);
    /* *out: a dialog built from the resources of that name, which the host asks the plug-in's
       getResource for (types 5 and 500). */
    int32_t(VS_CALL* openResource)(const VsHostServices* self, int32_t objType, const char* name,
                                   VsObjectId* out);
    /* Runs the dialog until the user dismisses it; DialogEvent callbacks arrive with
       dialogNumber while it waits. */
    int32_t(VS_CALL* modalDialog)(const VsHostServices* self, int32_t dialogNumber,
                                  VsObjectId dialog);
    /* *out: the dialog's item of that index (its control id - 100). */
    int32_t(VS_CALL* dialogItem)(const VsHostServices* self, VsObjectId dialog, int32_t index,
                                 VsObjectId* out);
    /* *out: a new menu under parent; -72 when parent is no menu. */
    int32_t(VS_CALL* defineMenu)(const VsHostServices* self, VsObjectId parent, const char* tag,
                                 const char* label, VsObjectId* out);
    /* *out: a new command in menu; choosing it makes the host call Command with number. */
    int32_t(VS_CALL* defineCommand)(const VsHostServices* self, int32_t number, VsObjectId menu,
                                    const char* tag, const char* label, const char* shortcut,
                                    VsObjectId* out);
    /* Runs another client of the host by name with one argument; -20 when there is none. */
    int32_t(VS_CALL* callClient)(const VsHostServices* self, const char* client,
                                 const char* argument);
    /* Writes a finished text (no formatting happens here) to the host's console window. */
    int32_t(VS_CALL* consolePrint)(const VsHostServices* self, const char* text);
};

/* The span of a version-1 services table: what the plug-in needs. */
#define VS_HOST_SERVICES_SIZE_1 VS_SIZE_THROUGH(VsHostServices, consolePrint)

/* ---- The plug-in's callbacks ------------------------------------------------------------- */

#define VS_CLIENT_CALLBACKS_VERSION 1

/* A resource answered by GetResource: the bytes stay valid as long as the plug-in is loaded. */
typedef struct VsResource {
    const void* data;
    uint32_t size;
} VsResource;

/* The seven callbacks, in this order. Each answers 0 for success; all but getResource always
   answer 0. */
typedef struct VsClientCallbacks {
    uint32_t version; /* VS_CLIENT_CALLBACKS_VERSION of the plug-in's build */
    uint32_t size;    /* sizeof(VsClientCallbacks) of the plug-in's build */

    /* ---- Version 1 ---- */

    /* Once after connecting, kind 1; the plug-in defines its menu command. */
    int32_t(VS_CALL* initialize)(int32_t kind);
    /* Once before the plug-in is unloaded. */
    int32_t(VS_CALL* quit)(void);
    /* The user chose command number. */
    int32_t(VS_CALL* command)(int32_t number);
    /* Ignored by the plug-in. */
    int32_t(VS_CALL* message)(int32_t a, int32_t b, int32_t c);
    /* An item event of the dialog that modalDialog runs with dialogNumber. */
    int32_t(VS_CALL* dialogEvent)(int32_t dialogNumber, int32_t item, int32_t modifiers);
    /* A host notification; the plug-in asks for none. */
    int32_t(VS_CALL* notify)(int32_t code, VsObjectId doc, const char* text, int32_t value);
    /* type 5 or 500: the resource bytes of that name; type 0: the plug-in's own file path (a
       zero-terminated UTF-8 string; size without the terminator; name is not read). Non-zero, *out
       untouched, when there is no such resource (for types 5 and 500 also when name is NULL). */
    int32_t(VS_CALL* getResource)(int32_t type, const char* name, VsResource* out);
} VsClientCallbacks;

/* The span of a version-1 callbacks table: what the host needs. */
#define VS_CLIENT_CALLBACKS_SIZE_1 VS_SIZE_THROUGH(VsClientCallbacks, getResource)

/* ---- Connecting --------------------------------------------------------------------------- */

#define VS_HOST_VERSION 1

typedef struct VsHost VsHost;

struct VsHost {
    uint32_t version; /* VS_HOST_VERSION of the host's build */
    uint32_t size;    /* sizeof(VsHost) of the host's build */
    void* ctx;        /* the host's own */

    /* ---- Version 1 ---- */

    /* The interface of that id, or NULL when the host does not offer it. */
    const void*(VS_CALL* getInterface)(const VsHost* self, const char* id);
    /* Registers the plug-in's callbacks; -43 (nothing registered) when the table is NULL, older
       than version 1 or shorter than VS_CLIENT_CALLBACKS_SIZE_1. */
    int32_t(VS_CALL* registerClient)(const VsHost* self, const VsClientCallbacks* callbacks);
};

/* The span of a version-1 VsHost. */
#define VS_HOST_SIZE_1 VS_SIZE_THROUGH(VsHost, registerClient)

/* The plug-in's one export. module: the module handle the loader gave the plug-in (HMODULE on
   Windows; the plug-in finds its own resources and path without it); protocolVersion:
   VS_PROTOCOL_VERSION; reserved: NULL. Answers 0 when connected. Answers -1 without calling
   anything when the protocol is another one or host is NULL, too old or too short; -1 after
   getInterface when the host offers no usable VsHostServices (NULL, older than version 1 or
   shorter than VS_HOST_SERVICES_SIZE_1); -1 when registerClient fails. After -1 no callback is
   registered and no service is ever called. */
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
