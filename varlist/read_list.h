// Reading a variable list table through the host's table objects: finding the table by its title,
// the text of a cell, the definition column and the walk over the marked data rows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/host/services.h"

// The first table of the document, in the host's order, whose title text is exactly `title`.
// 0 when there is none; an untitled table met first, or a document without tables, also shows
// its message. continueFlag: 1 when found, else 0.
ObjectId findListTable(ObjectId doc, std::string_view title);

// The string items of an object's text (a cell, a title paragraph), joined in order. Empty when
// the object has no text or cannot be read.
std::string cellText(ObjectId doc, ObjectId obj);

// The definition column for English, from the heading line: always 2 once the row has a cell;
// 0 (with "No cell! " and continueFlag 0) when it has none.
int englishColumn(ObjectId doc, ObjectId headerRow);

// The cell `column` steps from the row's first cell; 0 when the row is that short.
ObjectId cellAt(ObjectId doc, ObjectId row, int column);

// The text of the cell `column` steps along the row; a cell the row lacks reads as empty. No
// value when the host did not answer: a text that could not be read is not the empty text.
std::optional<std::string> columnText(ObjectId doc, ObjectId row, int column);

// The table's first row, the heading line. 0 with "No row! " and continueFlag 0 when missing.
ObjectId listHeaderRow(ObjectId doc, ObjectId table);

// Hands every data row after the heading line whose mark is exactly "Yes" to `visit`, in table
// order. `visit` answers false to stop the walk. Answers true when the walk reached the end, false
// when it stopped: by `visit`, or after "No row! " (no data row, or the next row could not be
// read) or "No cell! " (a row without cells, or a mark that could not be read), which set
// continueFlag 0. With stopMessage, such a message is put there instead of shown, for the caller
// to show when it takes the stop.
bool walkMarkedRows(ObjectId doc, ObjectId headerRow,
                    const std::function<bool(ObjectId row)>& visit,
                    std::string* stopMessage = nullptr);
