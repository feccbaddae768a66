// The host's codes: every number the plug-in passes to the host or reads back from it.
// The host defines these numbers; the plug-in only uses them. A code whose meaning the plug-in
// never relies on carries its number in its name.
#pragma once

#include <cstdint>

// ---- Object types --------------------------------------------------------------------------
inline constexpr int32_t HO_Var = 28;             // a variable placed in text
inline constexpr int32_t HO_VarFmt = 29;          // variable format
inline constexpr int32_t HO_PgfFmt = 32;          // paragraph format
inline constexpr int32_t HO_CharFmt = 33;         // character format
inline constexpr int32_t HO_Color = 35;           // colour definition
inline constexpr int32_t HO_DialogResource = 43;  // a dialog resource of the plug-in
inline constexpr int32_t HO_Menu = 55;            // menu or menu bar

// ---- Property codes ------------------------------------------------------------------------
// Application.
inline constexpr int32_t HP_ActiveDocument = 51;  // ObjectId; 0 = none
inline constexpr int32_t HP_ActiveBook = 52;      // ObjectId; 0 = none
inline constexpr int32_t HP_FirstOpenDoc = 53;    // ObjectId: the first open document; 0 = none
inline constexpr int32_t HP_Displaying = 92;      // int

// Any named object.
inline constexpr int32_t HP_Name = 20;  // string

// Document (and book, for code 32).
inline constexpr int32_t HP_DocPath = 30;             // string
inline constexpr int32_t HP_NextOpenDoc = 58;         // ObjectId; 0 after the last open one
inline constexpr int32_t HP_Code32 = 32;              // int, set to 1 before work on it
inline constexpr int32_t HP_Code388 = 388;            // int, set to 1 right after code 32
inline constexpr int32_t HP_TextSelection = 109;      // TextRange
inline constexpr int32_t HP_FirstPgf = 113;           // ObjectId
inline constexpr int32_t HP_FirstVar = 115;           // ObjectId
inline constexpr int32_t HP_FirstVarFmt = 116;        // ObjectId
inline constexpr int32_t HP_FirstRangedObject = 117;  // ObjectId
inline constexpr int32_t HP_FirstTbl = 120;           // ObjectId

// Book and book component.
inline constexpr int32_t HP_FirstComponent = 491;  // ObjectId
inline constexpr int32_t HP_NextComponent = 527;   // ObjectId; 0 after the last

// Variable, ranged object.
inline constexpr int32_t HP_NextVar = 1046;           // ObjectId
inline constexpr int32_t HP_VarFmt = 1047;            // ObjectId
inline constexpr int32_t HP_TextRange = 1071;         // TextRange
inline constexpr int32_t HP_NextRangedObject = 1072;  // ObjectId; 0 after the last

// Variable format.
inline constexpr int32_t HP_IsSystemFmt = 1049;  // int; non-zero for the host's own formats
inline constexpr int32_t HP_Definition = 1050;   // string
inline constexpr int32_t HP_NextVarFmt = 1051;   // ObjectId

// Table, row, cell.
inline constexpr int32_t HP_TblTitle = 972;       // ObjectId; 0 = no title
inline constexpr int32_t HP_NextTbl = 1337;       // ObjectId
inline constexpr int32_t HP_FirstRow = 1338;      // ObjectId
inline constexpr int32_t HP_LastRow = 1339;       // ObjectId
inline constexpr int32_t HP_ColumnWidths = 1345;  // IntList of metrics
inline constexpr int32_t HP_Code1315 = 1315;      // metric, set on a new list table
inline constexpr int32_t HP_Code1317 = 1317;      // metric, set on a new list table
inline constexpr int32_t HP_Code1318 = 1318;      // metric, set on a new list table
inline constexpr int32_t HP_NextRow = 1245;       // ObjectId; 0 after the last
inline constexpr int32_t HP_FirstCell = 1247;     // ObjectId
inline constexpr int32_t HP_NextCell = 1202;      // ObjectId; 0 after the last

// Anchored object (footnote, frame, marker, table).
inline constexpr int32_t HP_AnchorLocation = 879;  // TextLocation

// Colour.
inline constexpr int32_t HP_Cyan = 1457;      // metric (percent)
inline constexpr int32_t HP_Magenta = 1458;   // metric (percent)
inline constexpr int32_t HP_Yellow = 1459;    // metric (percent)
inline constexpr int32_t HP_Black = 1460;     // metric (percent)
inline constexpr int32_t HP_Code1462 = 1462;  // int, 0 on a new colour
inline constexpr int32_t HP_Code1468 = 1468;  // int, 0 on a new colour
inline constexpr int32_t HP_Code1465 = 1465;  // string, "" on a new colour

// Text properties; also carried by character and paragraph formats (HP_Color).
inline constexpr int32_t HP_Color = 751;    // ObjectId
inline constexpr int32_t HP_CharTag = 602;  // string

// Dialog items (the dialog as the document, the item as the object).
inline constexpr int32_t HP_ItemText = 1701;    // string: a text box's text
inline constexpr int32_t HP_ItemState = 1702;   // int: radio 1 = on; list: selected, -1 none
inline constexpr int32_t HP_ItemLabels = 1703;  // StringList: a scroll list's entries

// ---- Text-item kinds (mask bits of hostGetText and hostGetTextForRange) -----------------------
inline constexpr int32_t TI_String = 0x1;
inline constexpr int32_t TI_FrameAnchor = 0x800;
inline constexpr int32_t TI_FnAnchor = 0x1000;
inline constexpr int32_t TI_TblAnchor = 0x2000;
inline constexpr int32_t TI_MarkerAnchor = 0x4000;
// The four anchors together (0x7800).
inline constexpr int32_t TI_Anchors = TI_FrameAnchor | TI_FnAnchor | TI_TblAnchor | TI_MarkerAnchor;

// ---- Alert kinds (hostAlert; the answer 0 means the user accepted) ---------------------------
inline constexpr int32_t ALERT_Confirm = 0;
inline constexpr int32_t ALERT_Note = 3;
inline constexpr int32_t ALERT_YesNo = 4;

// ---- Value kinds of a property value --------------------------------------------------------
inline constexpr int32_t VAL_Int = 1;
inline constexpr int32_t VAL_String = 3;
inline constexpr int32_t VAL_Id = 4;
inline constexpr int32_t VAL_Strings = 6;

// ---- Open parameters -------------------------------------------------------------------------
// hostGetOpenDefaults answers one entry for each code from 1 to 43, in this order.
inline constexpr int OPEN_DefaultsCount = 43;
inline constexpr int32_t OPEN_DefaultsOrder[OPEN_DefaultsCount] = {
    1,  5,  7,  8,  33, 43, 9, 10, 11, 13, 2, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28,
    24, 25, 32, 26, 27, 29, 6, 30, 42, 4,  3, 12, 31, 36, 35, 34, 37, 38, 39, 40, 41};

// Status bits of the return parameters of hostOpen, tested with hostCheckStatus.
inline constexpr int32_t OPEN_StatusMissingGraphics = 47;   // referenced graphic files missing
inline constexpr int32_t OPEN_StatusMissingTextFiles = 50;  // imported text files missing

// ---- Find parameters (a property list passed to hostFind) -----------------------------------
inline constexpr int32_t FIND_Text = 1;     // string: the text to find
inline constexpr int32_t FIND_Code15 = 15;  // int 1, together with FIND_Text
inline constexpr int32_t FIND_Code13 = 13;  // StringList {"Numeric"}, property name ""

// ---- Other constants -------------------------------------------------------------------------
inline constexpr int32_t CLOSE_Flags = 1;          // the flags the plug-in passes to hostClose
inline constexpr int32_t ADDROWS_Below = 1241;     // hostAddRows: below the reference row
inline constexpr int32_t TABLE_DefaultRows = -1;   // hostNewTable: the format's default
inline constexpr int32_t DIALOG_ItemIdBase = 100;  // item number = control id - 100
inline constexpr int32_t PROPINDEX_Absent = -4;    // hostGetPropIndex: no such code
inline constexpr int32_t OFFSET_End = 0x50000000;  // text offset: the end of the text

// Metrics: 65536 = one point; percentages use the same scale.
inline constexpr int32_t METRIC_Millimetre = 185771;
inline constexpr int32_t METRIC_Percent = 65536;
