// HTML for the review pages: escaping every string that comes from a document, a dialog or a
// run, and the page around the parts. Pages are self-contained (inline CSS, no script, no
// external resource) and the same input always gives the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace hostsim::render {

// Text for an element's content or a quoted attribute value: & < > " ' become references,
// control characters their visible pictures (U+2400 and on), bytes that are not UTF-8 U+FFFD.
// Line breaks and tabs are kept.
std::string escape(std::string_view text);

// ` name="value"`, the value escaped: an attribute to put in a start tag.
std::string attribute(const char* name, std::string_view value);

// A page: the title, the page's own CSS besides the common one, and the body's HTML.
struct Page {
    std::string title;
    std::string css;
    std::string body;
};

// The whole document, with a Content-Security-Policy that allows no script and no load of
// anything, so that whatever a string holds, the page only shows it.
std::string pageHtml(const Page& page);

// A CSS colour (#rrggbb) for CMYK percentages as the host holds them (6553600 = 100 %).
std::string cssColour(const int32_t cmyk[4]);

// A metric (65536 = 1 point) as a CSS length in points, with at most three decimals.
std::string points(int32_t metric);

}  // namespace hostsim::render
