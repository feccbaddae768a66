// Choosing and opening a variable list document: the one remembered per kind between commands,
// and the one-off way that accepts a list of either kind.
#pragma once

#include <optional>
#include <string>

#include "client/host/services.h"
#include "varlist/format.h"

// Asks the user for the list file. nullopt (with its message, continueFlag 0) when cancelled.
std::optional<std::string> chooseListFile();

// Opens the file with the list's open parameters. The opened document, or 0 (with its message,
// continueFlag 0). Missing graphics or imported text files are noted on the console only.
ObjectId openListFile(std::string path);

// The list document of the kind: the remembered one while it is still open, else one the user
// chooses and that holds the kind's table. A chosen document without it is closed again when this
// open brought it in, unless it has changes; one that was open before (any document the host had
// open before the open, the target, a list the plug-in keeps) stays open, and so does every
// document when the host cannot tell which ones were open. 0 on failure, continueFlag then 0.
ObjectId openListDocument(ListKind kind, ObjectId target);

struct ListTable {
    ObjectId table = 0;  // 0: none
    ListKind kind = ListKind::Tran;
};

// The "Variable list" table of the document, else its "No trans" table. table 0 (with its
// message, continueFlag 0) when it has neither; the document stays open.
ListTable findAnyListTable(ObjectId doc);
