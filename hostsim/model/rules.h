// What the model's values may hold. One rule for a value read from a file and a value a plug-in
// sets, so that a file can never hold what the services refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hostsim/model/model.h"

namespace hostsim::rules {

inline constexpr int32_t kFullPercent = 100 * 65536;  // 100 % as a metric

// A colour's cyan, magenta, yellow or black: 0 to 100 %.
inline bool colorPercent(int32_t v) {
    return v >= 0 && v <= kFullPercent;
}
// A table column's width: more than 0 points.
inline bool columnWidth(int32_t v) {
    return v > 0;
}
// A font weight: 100 to 900, or 0 for "as the format says".
inline bool fontWeight(int32_t v) {
    return v == 0 || (v >= 100 && v <= 900);
}
// A font size: a metric, 0 for "as the format says"; never negative.
inline bool fontSize(int32_t v) {
    return v >= 0;
}
// Italic: 0 or 1.
inline bool italic(int32_t v) {
    return v == 0 || v == 1;
}

// Size, weight or italic (hostsim's own text properties 1802-1804) of a format or of text.
inline bool textProperty(int prop, int32_t v) {
    return prop == code::kFontSize     ? fontSize(v)
           : prop == code::kFontWeight ? fontWeight(v)
           : prop == code::kItalic     ? italic(v)
                                       : true;
}

// A table's heading and footing rows: none negative, together no more than its rows.
inline bool rowParts(int64_t heading, int64_t footing, int64_t rows) {
    return heading >= 0 && footing >= 0 && heading + footing <= rows;
}
// An offset in a paragraph of that many positions: 0 to its length (the end).
inline bool withinParagraph(int64_t offset, int64_t length) {
    return offset >= 0 && offset <= length;
}
// Tables in cells of tables: at most 16 deep, a table of the main text being 1 deep.
inline constexpr int kTableNesting = 16;
inline bool tableNesting(int depth) {
    return depth <= kTableNesting;
}
// How deep the tables a paragraph stands in go: 0 for the main text, else the depth of the table
// whose cell or title holds it.
int depthOf(const Model& m, const Paragraph& p);

// A location of the document's text: a paragraph in its search order, an offset within it.
bool inText(const Model& m, const Document& d, const VsTextLoc& l);

// Does a text range run forwards: its beginning not after its end, in search order?
bool runsForwards(const Model& m, const Document& d, VsObjectId begPgf, int begOffset,
                  VsObjectId endPgf, int endOffset);

// A rule a document breaks: the rule's name (the function of this file that says it) and where:
// a JSON pointer into the document's file where the value would stand, or the table or the
// paragraph (in search order) that holds it.
struct Broken {
    std::string rule;
    std::string where;
};
// The first of these rules the document breaks, as the loader would find it in the document's
// file; nullopt when it holds to every one. The loader refuses such a file, so the host never
// writes one: a document that breaks a rule is a fault of the host, not the user's.
std::optional<Broken> firstBroken(const Model& m, const Document& d);

}  // namespace hostsim::rules
