// The layout of a variable list document, as every reader and writer of lists sees it: the two
// table titles, the row mark, the heading line of a generated list, the fixed columns and the
// separators of the comment column. Defined here once.
#pragma once

#include <optional>
#include <string_view>

// The two kinds of list, told apart only by the title of the list table. The value is also the
// mode argument of the commands that work from one kind.
enum class ListKind : int { Tran = 0, NoTran = 1 };

inline constexpr std::string_view kTranTitle = "Variable list";
inline constexpr std::string_view kNoTranTitle = "No trans";

// A data row takes part only when its column-0 text is exactly this.
inline constexpr std::string_view kRowMark = "Yes";

// The heading line of a generated list, column by column.
inline constexpr std::string_view kHeadingSet = "Set";
inline constexpr std::string_view kHeadingName = "Variable name";
inline constexpr std::string_view kHeadingEnglish = "English";
inline constexpr std::string_view kHeadingComment = "Comment";

// File names in the comment column, most recent first.
inline constexpr std::string_view kCommentSeparator = ", ";
// A file name is what follows the last one of these in a document's path.
inline constexpr char kPathSeparator = '\\';

// Columns, by position from the row's first cell.
inline constexpr int kMarkColumn = 0;
inline constexpr int kNameColumn = 1;
inline constexpr int kEnglishColumn = 2;
inline constexpr int kCommentColumn = 3;

inline constexpr int kindIndex(ListKind kind) {
    return static_cast<int>(kind);
}

// The kind of that number; none for a number that names no kind.
inline constexpr std::optional<ListKind> listKindOf(int number) {
    if (number == kindIndex(ListKind::Tran)) return ListKind::Tran;
    if (number == kindIndex(ListKind::NoTran)) return ListKind::NoTran;
    return std::nullopt;
}

inline constexpr std::string_view listTitle(ListKind kind) {
    return kind == ListKind::Tran ? kTranTitle : kNoTranTitle;
}
