// The host's descriptions of its own error numbers, printed to its console.
#include "client/host/error_texts.h"

#include <iterator>
#include <string>

#include "client/host/services.h"

namespace {

// One row of the table that pairs an error number with its English text. Rows are found by
// comparing the number, not by position, so gaps are allowed: -31, -61 to -64, -93, -94 and -96
// have no row. A new row may stand anywhere in the table as long as its number is not taken yet.
struct ErrorText {
    // The key of the row. Each number may stand only once: the search stops at the first match, so
    // a second row with the same number would never be reached.
    int32_t number;
    // Points at a string literal, so nobody frees it. printHostError passes the text on as a
    // format, which is why a new text has to stay free of percent signs unless that call changes
    // with it.
    const char* text;
};

// Every number from -101 to 0 that the host describes.
constexpr ErrorText kErrorTexts[] = {
    {0, "The API function call was successful."},
    {-1,
     "Communication between the host product and the API application is not working correctly."},
    {-2, "The client specified an invalid document ID."},
    {-3, "The application specified an invalid object ID."},
    {-4,
     "The application attempted to get or set a property that the specified object doesn't have."},
    {-5, "The application attempted to get or set a property with the wrong function."},
    {-6, "The application attempted to set a read-only property."},
    {-7, "The specified value is not in the legal range for the specified property."},
    {-8,
     "The application attempted to close a modified document without specifying CLOSE_MODIFIED."},
    {-9, "The API can't select or deselect an object in the specified group."},
    {-10, "Must move between frames before the requested operation is possible."},
    {-11, "The value must be the ID of a graphic object."},
    {-12, "The value must be the ID of a frame (HO_Frame)."},
    {-13, "The value must be the ID of a graphic object group (HO_Group)."},
    {-14, "The API can't move the specified object to the specified frame."},
    {-15,
     "The API can't move the specified object to the specified graphic object group (HO_Group)."},
    {-16, "The API can't make an object a sibling of the specified object."},
    {-17, "The API can't delete the specified object."},
    {-18, "The API can't delete the specified page."},
    {-19,
     "The API can't use hostGetNamedObject() or hostGetUniqueObject() for the specified object "
     "type."},
    {-20, "The API can't find the object with the specified name."},
    {-21, "The specified offset couldn't be found in the specified paragraph or text line."},
    {-22, "Some cross-references are unresolved."},
    {-23, "There was an illegal call to a create a new object."},
    {-24, "The API expected the ID of a body page (HO_BodyPage)."},
    {-25, "The API expected the ID of a paragraph (HO_Pgf)."},
    {-26, "The API expected a book component."},
    {-27, "The API tried to execute an illegal operation."},
    {-28, "The API expected the ID of an element definition (HO_ElementDef)."},
    {-29, "The API expected the ID of an element (HO_Element)."},
    {-30, "The application called hostNotification() with an invalid notification constant."},
    {-32, "A same-type item with this name exists."},
    {-33, "The application tried to name an object with an illegal name."},
    {-34,
     "The API attempted to compare files of different types (for example, a book and a document)."},
    {-35, "The document comparison failed."},
    {-36,
     "The specified text range is invalid (for example, because two ends of a range are not in the "
     "same flow or are hidden)."},
    {-37, "The page frame can't be moved or selected."},
    {-38, "The API can't smooth or unsmooth the specified object."},
    {-39, "The API expected the ID of a text frame (HO_TextFrame)."},
    {-40, "The value must be the ID of a page that is not hidden."},
    {-41,
     "The value must be the ID of a text object (HO_Pgf, HO_TextLine, HO_Flow, HO_Cell, "
     "HO_TextFrame, HO_SubCol, HO_Fn, HO_Element, HO_XRef, HO_Var, HO_TiFlow, HO_TiText, "
     "HO_TiTextTable, HO_TiApiClient)."},
    {-42, "Unable to open the document due to system error."},
    {-43, "The application attempted to call an API function with an invalid parameter."},
    {-44, "An operation (such as Save or Open) was canceled."},
    {-45,
     "The API tried to access something that is missing; for example, a dialog box or an object "
     "ID."},
    {-46, "The user clicked Custom in the New dialog box."},
    {-47, "The user clicked Landscape in the New dialog box."},
    {-48, "The user clicked Portrait in the New dialog box."},
    {-49, "The API tried to modify a View Only document."},
    {-50, "The API tried to save a file with an illegal name."},
    {-51, "A general rule in structured document is missing a rule item."},
    {-52, "A general rule in structured document has mixed connectors."},
    {-53, "A general rule in structured document is missing a left bracket."},
    {-54, "A general rule in structured document is missing a right bracket."},
    {-55, "A general rule in structured document is ambiguous."},
    {-56, "A general rule in structured document has a syntax error."},
    {-57, "A general rule in structured document is missing a connector."},
    // Two pieces in the source, one text at run time.
    {-58,
     "Specifi"
     "cation has syntax error."},
    {-59, "The document selection is not valid for the operation."},
    {-60, "The current host product doesn't support the requested operation."},
    {-65, "The client specified an invalid insertion position for text or a new object."},
    {-66, "The client specified an invalid book ID."},
    {-67,
     "Application called hostNewBookComponentInHierarchy() and the specified book was "
     "unstructured."},
    {-68, "The client specified an invalid path for a new book component."},
    {-69, "Invalid element range specified for hostSetElementSelection()."},
    {-70, "The file was closed by an API client when it processed a notification."},
    {-71, "The API expected the ID of a paragraph (HO_Pgf) or text flow (HO_Flow)."},
    {-72, "The API expected the ID of a menu (HO_Menu)."},
    {-73, "The API expected the ID of a command (HO_Command)."},
    {-74, "The API expected the ID of a command defined by an API client (HO_Command)."},
    {-75, "The specified menu item (HO_Command or HO_Menu) is not in the menu."},
    {-76, "The keyboard shortcut is invalid."},
    {-77, "The API expected the menu (HO_Menu) to contain menus (HO_Menu) only."},
    {-78, "Specified property is not set in the Format Change List"},
    {-79, "The attribute definition value is invalid."},
    {-80, "The attribute value is invalid."},
    {-81, "Importing the document would cause a circular reference."},
    {-82, "The specified flow does not exist in the source document."},
    {-83,
     "The file type expected by the API does not match the type of file being imported or the type "
     "of the source file for the text inset being updated."},
    {-84, "The specified file no longer exists."},
    {-85,
     "The specified text inset is a Macintosh edition, which can't be updated on the current, "
     "non-Macintosh platform."},
    {-86, "A client cancelled the operation."},
    {-87, "The object contains no text."},
    {-88,
     "The host product is in a busy state and cannot process the API request (for example, because "
     "a drag operation is in progress or because a modal dialog box is currently displayed). This "
     "error code is only returned to Windows asynchronous clients (for example, clients initiated "
     "by DDE callbacks or timer procedures)."},
    {-89, "The filter failed to import or export a file"},
    {-90, "The API expects an Asian operating system"},
    {-91,
     "The client tried to change a tinted color in a way that is inappropriate for the tint's base "
     "color"},
    {-92, "The client tried to set an ink name without specifying a color library"},
    {-95, "hostFind() did not find an occurance of the searched item"},
    {-97,
     "The client specified a tint as a base color, or specified the actual color as a base color"},
    {-98, "The client specified a name of a color library that doesn''t exist"},
    {-99, "The specified color library does not have an ink of this name"},
    {-100, "The client tried to change a fixed property of a reserved color"},
    {-101, "The client called hostDeleteCols() for a table that is in a locked text inset."},
};

}  // namespace

// Walks the table from the top and hands out the row's own pointer. The caller may keep it while
// this code is loaded, but must not write to it or free it. Since 0 is described too, a non-null
// answer does not mean that something failed.
const char* hostErrorText(int32_t number) {
    // The order of the rows decides only how soon a match is found, not which one, because no
    // number occurs twice.
    for (const ErrorText& entry : kErrorTexts) {
        // Only an exact match counts. The number cannot serve as an index instead: -44 sits at
        // index 43, because -31 has no row, and the distance grows with each later gap.
        if (entry.number == number) return entry.text;
    }
    // Reached for the gaps, for numbers below -101 and for positive ones. A caller must test for
    // null before it builds a string from the answer, as printHostError does.
    return nullptr;
}

// Counts rows, not the span of the numbers: 0 to -101 spans 102 numbers, 8 of them have no row, so
// the answer is 94. It is therefore no bound for a loop over the error numbers.
std::size_t hostErrorTextCount() {
    // The length comes from the array type at compile time, so it follows by itself when a row is
    // added or removed. This works only while kErrorTexts is a true array; a pointer would not
    // compile here.
    return std::size(kErrorTexts);
}

// Describes the failure recorded last, which may be older than the latest call, since a successful
// call does not reset HostErrorNumber. To describe one call only, set the number to 0 before it,
// as HostReadCheck does. With the number at 0 this prints the success sentence and answers 1.
int printHostError() {
    // The number is looked up before anything is printed, because a print that fails in the host
    // can put a new number into the same variable.
    const char* text = hostErrorText(HostErrorNumber);
    if (!text) return 0;
    // The text is its own format: none of them holds a percent sign.
    hostConsolePrint(std::string(text) + "\n");
    // Tells that a text was found and handed to the console. For a number such as -31 the function
    // has already left with 0 and printed nothing.
    return 1;
}
