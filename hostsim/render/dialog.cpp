#include "hostsim/render/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "hostsim/io/files.h"
#include "hostsim/render/html.h"

namespace hostsim::render {

const char* const kDialogCss = R"css(
.dialog { display: inline-block; vertical-align: top; margin: 8px 16px 12px 0; }
.dialog figcaption { font-size: 12px; color: #555; margin-top: 4px; }
.window { display: inline-block; border: 1px solid #555; background: #d4d0c8;
          box-shadow: 2px 2px 0 #999; font: 11px "hostsim dialog", "MS Sans Serif", Tahoma,
          "Liberation Sans", Arial, sans-serif; color: #000; }
.window * { font-family: inherit; font-size: inherit; letter-spacing: normal; }
.titlebar { background: #0a246a; color: #fff; font-weight: bold; padding: 2px 4px;
            white-space: nowrap; overflow: hidden; }
.client { position: relative; overflow: visible; }
.ctl { position: absolute; box-sizing: border-box; overflow: hidden; margin: 0; padding: 0;
       line-height: 13px; }
.ctl.push { border: 1px solid #000; border-color: #fff #404040 #404040 #fff; background: #d4d0c8;
            display: flex; align-items: center; justify-content: center; white-space: nowrap; }
.ctl.push.default { outline: 1px solid #000; outline-offset: -1px; border-width: 2px; }
.ctl.radio { display: flex; align-items: center; white-space: nowrap; }
.ctl.radio .mark { flex: none; width: 9px; height: 9px; border-radius: 50%; border: 1px solid #404040;
                   background: #fff; margin-right: 4px; box-sizing: border-box; }
.ctl.radio.on .mark { background: radial-gradient(circle, #000 0 2px, #fff 2.5px); }
.ctl.textbox { background: #fff; border: 1px solid #808080; padding: 1px 2px; white-space: pre; }
.ctl.textbox.multiline { white-space: pre-wrap; overflow-wrap: anywhere; overflow-y: auto; }
.ctl.listbox { background: #fff; border: 1px solid #808080; overflow-y: auto; }
.ctl.listbox ul { list-style: none; margin: 0; padding: 0; }
.ctl.listbox li { padding: 0 2px; white-space: nowrap; }
.ctl.listbox li.selected { background: #0a246a; color: #fff; }
.ctl.label { white-space: pre; }
.ctl.label.wrap { white-space: pre-wrap; }
.ctl.line { border-top: 1px solid #808080; border-bottom: 1px solid #fff; }
.ctl.vline { border-left: 1px solid #808080; border-right: 1px solid #fff; }
.ctl.frame { border: 1px solid #808080; box-shadow: inset 1px 1px 0 #fff, 1px 1px 0 #fff; }
.ctl.disabled { color: #808080; }
.ctl.hidden, .ctl.offscreen { visibility: hidden; }
.dialog.notes .ctl.hidden { visibility: visible; outline: 1px dashed #c00; min-width: 0; }
.dialog.notes .ctl.offscreen { visibility: visible; outline: 1px dashed #c00; background-color: #fde; }
.dialog.notes .ctl.cutoff { outline: 1px dotted #c00; }
.unseen { font-size: 12px; margin: 4px 0 0; padding-left: 18px; color: #700; }
)css";

namespace {

// These two bits apply to every kind of control. The low bits below mean different things per
// kind, so they may be tested only once the kind is known.
constexpr uint32_t kVisible = 0x10000000;
constexpr uint32_t kDisabled = 0x08000000;
constexpr uint32_t kMultiLine = 0x0004;          // text boxes
constexpr uint32_t kDefaultPushButton = 0x0001;  // buttons: the low four bits are the type
// The types are numbers, not flags, so they must be masked and compared for equality: 0x11 and
// 0x12 both contain the bit of 0x10.
constexpr uint32_t kStaticType = 0x1F;           // statics: the low five bits are the type
constexpr uint32_t kStaticLeftNoWrap = 0x0C, kStaticHorizontalLine = 0x10,
                   kStaticVerticalLine = 0x11, kStaticFrame = 0x12;

// Multiplies as double, so a large product cannot overflow int, and rounds halves away from zero:
// 7 * 6 / 4 gives 11, and -7 gives -11. The denominator must not be zero.
int mulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

// A control's text with its mnemonic ("&Before": B underlined; "&&" is one "&").
std::string withMnemonic(const std::string& text) {
    // Ordinary text collects in plain and is escaped when flushed, so the u tags added between the
    // pieces stay markup. "Save && E&xit" becomes the text "Save & E", an underlined x, then "it".
    std::string out, plain;
    auto flush = [&] { out += escape(plain), plain.clear(); };
    for (size_t i = 0; i < text.size(); ++i) {
        // A mark at the very end has no character to underline and is kept as a plain "&".
        if (text[i] != '&' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        if (text[i + 1] == '&') {
            plain += '&';
            ++i;
            continue;
        }
        size_t n = 1;  // the whole UTF-8 character after the mark
        // Bytes of the form 10xxxxxx continue a UTF-8 character. For a two-byte letter n becomes
        // 2; stopping at 1 would split it with a tag.
        while (i + 1 + n < text.size() &&
               (static_cast<unsigned char>(text[i + 1 + n]) & 0xC0) == 0x80)
            ++n;
        flush();
        out += "<u>" + escape(text.substr(i + 1, n)) + "</u>";
        // Skips the underlined character; the loop's own increment steps over the mark.
        i += n;
    }
    flush();
    return out;
}

// A text box's text with its line ends as one character ("\r\n" and a lone "\r" both end a line).
std::string withoutCarriageReturns(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 == text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

// A control's rectangle in pixels, measured from the client area's top left corner.
struct Placed {
    int left, top, width, height;
};

class DialogWriter {
  public:
    DialogWriter(const Dialog& d, std::string id, std::string note, bool notes)
        : d_(d),
          id_(std::move(id)),
          note_(std::move(note)),
          notes_(notes),
          base_(baseUnits(d.fontName, d.fontSize)) {}

    std::string html() {
        int width = horizontalPixels(d_.width, base_), height = verticalPixels(d_.height, base_);
        std::string out =
            "<figure" + attribute("class", notes_ ? "dialog notes" : "dialog") +
            attribute("id", id_) + attribute("data-dialog", d_.name) +
            attribute("data-base-x", std::to_string(base_.x)) +
            attribute("data-base-y", std::to_string(base_.y)) + ">\n<div class=\"window\"" +
            attribute("style", "width:" + std::to_string(width) + "px") +
            "><div class=\"titlebar\">" + escape(d_.caption) + "</div>\n<div class=\"client\"" +
            attribute("style", "width:" + std::to_string(width) +
                                   "px;height:" + std::to_string(height) + "px") +
            ">\n";
        for (const DialogItem& item : inTemplateOrder()) out += control(item);
        out += "</div></div>\n<figcaption>" + escape(d_.name) + " \xE2\x80\x94 " +
               escape(d_.fontName) + " " + std::to_string(d_.fontSize) + " pt, base units " +
               std::to_string(base_.x) + " \xC3\x97 " + std::to_string(base_.y) +
               (note_.empty() ? "" : ", " + escape(note_)) + "</figcaption>\n";
        if (notes_ && !unseen_.empty()) {
            out += "<ul class=\"unseen\">\n";
            for (const auto& line : unseen_) out += "<li>" + line + "</li>\n";
            out += "</ul>\n";
        }
        return out + "</figure>\n";
    }

  private:
    std::vector<DialogItem> inTemplateOrder() const {
        // Sorts a copy, as the dialog is const. The order matters on the page too: where
        // positioned controls overlap, the later one is painted on top. Items with equal indexes
        // keep their given order.
        std::vector<DialogItem> items = d_.items;
        std::stable_sort(items.begin(), items.end(), [](const DialogItem& a, const DialogItem& b) {
            return a.templateIndex < b.templateIndex;
        });
        return items;
    }

    Placed place(const DialogControl& c) const {
        // Position and size are rounded separately, so a right edge can be off by a pixel. With a
        // horizontal base of 6, x = 1 and width = 1 each become 2 and end at 4, while 2 units
        // converted at once give 3. Negative positions stay negative and fall outside the client
        // area.
        return {horizontalPixels(c.x, base_), verticalPixels(c.y, base_),
                horizontalPixels(c.width, base_), verticalPixels(c.height, base_)};
    }

    bool hidden(const DialogItem& item) const {
        const DialogControl& c = item.control;
        // A control counts as hidden for any one of these reasons: no visible bit, no area, or
        // being the item the dialog names as hidden.
        return !(c.style & kVisible) || c.width <= 0 || c.height <= 0 ||
               item.number == d_.hiddenItem;
    }

    // Wholly outside the dialog's client area: nobody sees it.
    bool offScreen(const DialogControl& c) const {
        // Compared in dialog units, so pixel rounding plays no part. Touching the edge from
        // outside is still outside: in a dialog 200 wide, x = 200 is off-screen.
        return c.x + c.width <= 0 || c.y + c.height <= 0 || c.x >= d_.width || c.y >= d_.height;
    }
    // Partly outside: the dialog cuts it off at its edge.
    bool cutOff(const DialogControl& c) const {
        // Also true for controls wholly outside, so offScreen() has to be asked first. In a dialog
        // 200 wide, x = 170 with width 30 fits exactly, while x = 180 is cut off.
        return c.x < 0 || c.y < 0 || c.x + c.width > d_.width || c.y + c.height > d_.height;
    }

    std::string kindClass(const DialogItem& item) const {
        const DialogControl& c = item.control;
        switch (item.kind) {
            case kItemPushButton:
                // Either the button's own style or the dialog's default item is enough for the
                // heavier border, so two buttons can show it at once.
                return (c.style & 0xF) == kDefaultPushButton || item.number == d_.defaultItem
                           ? "push default"
                           : "push";
            case kItemRadioButton:
                return item.state == 1 ? "radio on" : "radio off";
            case kItemTextBox:
                return c.style & kMultiLine ? "textbox multiline" : "textbox";
            case kItemScrollList:
                return "listbox";
            case kItemLine: {
                uint32_t type = c.style & kStaticType;
                if (type == kStaticHorizontalLine) return "line";
                if (type == kStaticVerticalLine) return "vline";
                // A line item of another static type is drawn as a frame; the extra class only
                // tells it apart.
                return type == kStaticFrame ? "frame" : "frame other";
            }
            default:
                // Any kind not handled above is treated as a label, as in kindName() and
                // content(). Only the no-wrap type keeps its text on its own lines; the other
                // types wrap at the control's width.
                return (c.style & kStaticType) == kStaticLeftNoWrap ? "label" : "label wrap";
        }
    }

    static const char* kindName(int kind) {
        switch (kind) {
            case kItemPushButton:
                return "push button";
            case kItemRadioButton:
                return "radio button";
            case kItemTextBox:
                return "text box";
            case kItemScrollList:
                return "list box";
            case kItemLine:
                return "line";
            default:
                return "label";
        }
    }

    std::string content(const DialogItem& item) const {
        switch (item.kind) {
            case kItemPushButton:
                return "<span class=\"ctl-text\">" + withMnemonic(item.control.text) + "</span>";
            case kItemRadioButton:
                return "<span class=\"mark\"></span><span class=\"ctl-text\">" +
                       withMnemonic(item.control.text) + "</span>";
            case kItemTextBox:
                return escape(withoutCarriageReturns(item.text));
            case kItemScrollList: {
                std::string out = "<ul>";
                for (size_t i = 0; i < item.labels.size(); ++i)
                    out += "<li" +
                           attribute("class", static_cast<int>(i) == item.state ? "entry selected"
                                                                                : "entry") +
                           attribute("data-entry", std::to_string(i)) + ">" +
                           escape(item.labels[i]) + "</li>";
                return out + "</ul>";
            }
            case kItemLine:
                return "";
            default:
                return withMnemonic(item.control.text);
        }
    }

    std::string control(const DialogItem& item) {
        const DialogControl& c = item.control;
        Placed p = place(c);
        std::string cls = "ctl " + kindClass(item);
        if (c.style & kDisabled) cls += " disabled";
        // Kept unescaped here; the lines for unseen_ pass it through escape() themselves.
        std::string what = "item " + std::to_string(item.number) + ": " + kindName(item.kind);
        if (!c.text.empty()) what += " \"" + c.text + "\"";
        std::string rect = std::to_string(c.x) + " " + std::to_string(c.y) + " " +
                           std::to_string(c.width) + " " + std::to_string(c.height);
        // The tests run from the strongest reason to the weakest and stop at the first that holds,
        // so a control gets at most one line. One that is both invisible and outside the dialog is
        // reported as hidden.
        if (hidden(item)) {
            cls += " hidden";
            unseen_.push_back(escape(what) + ": hidden (" + escape(rect) + " in dialog units)");
        } else if (offScreen(c)) {
            cls += " offscreen";
            unseen_.push_back(escape(what) + ": off-screen at " + escape(rect) +
                              " in dialog units, outside the dialog's " + std::to_string(d_.width) +
                              " \xC3\x97 " + std::to_string(d_.height));
        } else if (cutOff(c)) {
            cls += " cutoff";
            unseen_.push_back(escape(what) + ": cut off at the dialog's edge (" + escape(rect) +
                              " in dialog units, the dialog is " + std::to_string(d_.width) +
                              " \xC3\x97 " + std::to_string(d_.height) + ")");
        }
        std::string state;
        // Only these two kinds carry a state: 1 for a radio button that is on, the selected index
        // for a list. Other kinds get no data-state attribute.
        if (item.kind == kItemRadioButton || item.kind == kItemScrollList)
            state = attribute("data-state", std::to_string(item.state));
        return "<div" + attribute("class", cls) +
               attribute("data-item", std::to_string(item.number)) +
               attribute("data-control-id", std::to_string(c.id)) +
               attribute("data-kind", kindName(item.kind)) + attribute("data-rect", rect) + state +
               attribute("title", what) +
               attribute("style", "left:" + std::to_string(p.left) +
                                      "px;top:" + std::to_string(p.top) +
                                      "px;width:" + std::to_string(p.width) +
                                      "px;height:" + std::to_string(p.height) + "px") +
               ">" + content(item) + "</div>\n";
    }

    const Dialog& d_;
    std::string id_, note_;
    bool notes_;  // the notes for developers: what cannot be seen, outlined and listed
    BaseUnits base_;
    std::vector<std::string> unseen_;  // HTML lines
};

}  // namespace

BaseUnits baseUnits(const std::string& fontName, int pointSize) {
    // The average width of the letters and the height of "MS Sans Serif" (and the dialog font
    // alias for it) at 8 points and 96 dots per inch.
    if ((fontName == "MS Sans Serif" || fontName == "MS Shell Dlg") && pointSize == 8)
        return {6, 13};
    // For other fonts and sizes the height is estimated from the point size at 96 dots per inch,
    // and the width follows in the proportion 6 to 13. 10 points give 16.27, so 16 high and 7
    // wide. The font's name has no influence here, and the lower bound of 1 keeps a zero or
    // negative size from collapsing every control.
    int height = static_cast<int>(std::lround(pointSize * 96.0 / 72.0 * 1.22));
    return {std::max(1, mulDiv(height, 6, 13)), std::max(1, height)};
}

int horizontalPixels(int dialogUnits, const BaseUnits& base) {
    // A horizontal dialog unit is a quarter of the base width: 50 units at a base of 6 are 75
    // pixels.
    return mulDiv(dialogUnits, base.x, 4);
}

int verticalPixels(int dialogUnits, const BaseUnits& base) {
    // A vertical unit is an eighth of the base height: 14 units at a base of 13 are 22.75, rounded
    // to 23 pixels.
    return mulDiv(dialogUnits, base.y, 8);
}

namespace {

std::string base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

}  // namespace

std::string dialogFontCss() {
    // Wine's outline font with the metrics of the dialogs' font at 8 points (Debian: fonts-wine;
    // its "MS Sans Serif" beside it holds bitmaps only, which a browser draws as nothing).
    static const std::string css = [] {
        std::vector<std::string> candidates;
        if (const char* own = std::getenv("HOSTSIM_DIALOG_FONT"); own && *own)
            candidates.push_back(own);
        candidates.push_back("/usr/share/wine/fonts/tahoma.ttf");
        for (const auto& path : candidates) {
            std::string bytes, error;
            if (!readRegularFile(path, size_t{4} << 20, &bytes, &error) || bytes.empty()) continue;
            return "@font-face { font-family: \"hostsim dialog\"; src: url(data:font/ttf;base64," +
                   base64(bytes) + ") format(\"truetype\"); }\n";
        }
        return std::string();
    }();
    return css;
}

std::string dialogHtml(const Dialog& dialog, const std::string& id, const std::string& note,
                       bool developerNotes) {
    return DialogWriter(dialog, id, note, developerNotes).html();
}

}  // namespace hostsim::render
