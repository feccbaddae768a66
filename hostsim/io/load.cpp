// Reading .hdoc and .hbook files. The text is read once into a tape: its JSON values in order,
// each a small fixed record, with all strings in one buffer (no tree of allocated nodes). The
// document is then built from the tape. Every problem becomes one LoadError with the JSON pointer
// of the offending value, made only when it is reported; the half-built object is removed again.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "hostsim/io/files.h"
#include "hostsim/io/json_error.h"
#include "hostsim/io/odf/odf.h"
#include "hostsim/io/system_path.h"
#include "hostsim/model/rules.h"

#if defined(HOSTSIM_SIMDJSON)
#include <simdjson.h>
#endif

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hostsim {
namespace {

using nlohmann::json;

// ---- The tape ----

class Tape {
  public:
    // Three bits would do for eight types; the head keeps four. The numeric types stand together
    // because J::isNumber() tests the range from Int to Float, so a new type must not be put
    // between them.
    enum Type : uint32_t { Null, Bool, Int, Uint, Float, String, Array, Object };
    // For {"a":[1,2]} the tape is: 0 the object (end 5, one member), 1 the key "a" (end 2), 2 the
    // array (end 5, two elements), 3 and 4 the numbers. A reader steps over a whole container by
    // jumping to its end, without looking at what is inside.
    struct Node {
        uint32_t end;      // the index just after this value and everything inside it
        uint32_t head;     // the type in the top 4 bits; members, elements or string bytes below
        uint64_t payload;  // the number's bits, true or false, or the string's offset
    };
    // A count or string length must stay below 2^28, or it would run into the type bits. The
    // default file limit of 128 MiB (2^27 bytes) keeps both below that, since neither exceeds the
    // size of the text.
    static constexpr uint32_t kCountBits = 28;

    // Gives back the room the tape did not take, before the document is built beside it.
    void fit() {
        // Shrinking may move both buffers. Nodes refer to each other by index and to strings by
        // offset, so the tape itself survives this, but a string_view taken from chars() earlier
        // would dangle. Call it before the first value is read.
        nodes_.shrink_to_fit();
        chars_.shrink_to_fit();
    }
    const Node& node(uint32_t i) const { return nodes_[i]; }
    // The elements of all arrays: about as many objects as a document built from it holds.
    size_t elements() const { return elements_; }
    // The view points into the tape's own buffer: it holds as long as the tape lives and is not
    // added to.
    std::string_view chars(uint64_t offset, uint32_t size) const {
        return std::string_view(chars_).substr(offset, size);
    }

  private:
    friend class TapeBuilder;
    friend class FastTape;
    void reserve(size_t textSize) {
        chars_.reserve(textSize);  // the strings never hold more than the text
        // One node for every eight bytes of text is a guess. Dense text such as [1,1,1] needs
        // more, and the vector then grows as usual.
        nodes_.reserve(textSize / 8 + 16);
    }
    // A new node ends just after itself, which is final for a scalar. For an array or object it is
    // provisional until close() sets the real end. The index is returned because a pointer to the
    // node would not survive later pushes.
    uint32_t push(Type type, uint32_t count, uint64_t payload) {
        uint32_t index = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back({index + 1, (static_cast<uint32_t>(type) << kCountBits) | count, payload});
        return index;
    }
    void pushString(const std::string_view s) {
        // The offset has to be taken before the characters are appended; afterwards it would point
        // past them.
        uint64_t offset = chars_.size();
        chars_ += s;
        push(String, static_cast<uint32_t>(s.size()), offset);
    }
    void pushDouble(double d) {
        uint64_t bits;
        // The bits are copied, not converted, so that J::asDouble() gets back exactly the same
        // double.
        std::memcpy(&bits, &d, sizeof bits);
        push(Float, 0, bits);
    }
    // An array or object ends here, with that many elements or members.
    void close(uint32_t at, uint32_t count) {
        Node& n = nodes_[at];
        n.end = static_cast<uint32_t>(nodes_.size());
        // The count can be or-ed in because containers are pushed with a count of 0. Closing a
        // node twice, or one pushed with a count, would mix two numbers.
        n.head |= count;
        // Members of objects are left out: the total serves as an estimate of how many model
        // objects to make room for, and those come mostly from array elements such as paragraphs,
        // rows and cells.
        if (n.head >> kCountBits == Array) elements_ += count;
    }
    std::vector<Node> nodes_;
    std::string chars_;
    size_t elements_ = 0;
};

// One value on the tape.
struct J {
    const Tape* tape;
    uint32_t i;

    const Tape::Node& node() const { return tape->node(i); }
    Tape::Type type() const { return static_cast<Tape::Type>(node().head >> Tape::kCountBits); }
    // The meaning follows the type: elements of an array, members of an object (a key and its
    // value count as one), bytes of a string, and 0 for the other types.
    uint32_t size() const { return node().head & ((1u << Tape::kCountBits) - 1); }
    bool isObject() const { return type() == Tape::Object; }
    bool isArray() const { return type() == Tape::Array; }
    bool isString() const { return type() == Tape::String; }
    bool isNull() const { return type() == Tape::Null; }
    bool isNumber() const { return type() >= Tape::Int && type() <= Tape::Float; }
    std::string_view str() const { return tape->chars(node().payload, size()); }
    int64_t asInt() const { return static_cast<int64_t>(node().payload); }
    uint64_t asUint() const { return node().payload; }
    // Meant for values that pass isNumber(). Integers are converted by value, so those beyond 2^53
    // may be rounded; for a Float the payload is the double's own bits.
    double asDouble() const {
        if (type() == Tape::Int) return static_cast<double>(asInt());
        if (type() == Tape::Uint) return static_cast<double>(asUint());
        double d;
        std::memcpy(&d, &node().payload, sizeof d);
        return d;
    }
    // The first thing inside an array or object, and the value after this one in its container.
    J first() const { return {tape, i + 1}; }
    // In an object this leads from a key to its value and from that value to the next key. Neither
    // first() nor next() knows where the container stops, so a walk has to be bounded by size();
    // in an empty container first() is already whatever follows it.
    J next() const { return {tape, node().end}; }
};

// The elements of an array, in order, each with its index.
struct Element {
    J value;
    size_t index;
};
// Makes an array usable in a range-for with structured bindings, as in "for (auto [e, i] :
// Elements{j})". The caller checks that the value is an array first, since nothing here does.
struct Elements {
    J array;
    struct It {
        J j;
        uint32_t k;
        Element operator*() const { return {j, k}; }
        It& operator++() {
            j = j.next();
            ++k;
            return *this;
        }
        // The index alone decides. The cursor in end() is just a placeholder and is not meant to
        // be read, as no node marks the end of an array.
        bool operator!=(const It& o) const { return k != o.k; }
    };
    It begin() const { return {array.first(), 0}; }
    It end() const { return {array, array.size()}; }
};

// Writes the tape from the parser's events. Keys are strings on the tape, each before its value.
class TapeBuilder : public json::json_sax_t {
  public:
    TapeBuilder(Tape& tape, size_t textSize, int maxDepth) : t_(tape), maxDepth_(maxDepth) {
        t_.reserve(textSize);
    }

    bool null() override { return value(Tape::Null, 0, 0); }
    bool boolean(bool b) override { return value(Tape::Bool, 0, b ? 1 : 0); }
    // A negative number keeps its two's complement bits in the payload, and J::asInt() turns them
    // back.
    bool number_integer(number_integer_t v) override {
        return value(Tape::Int, 0, static_cast<uint64_t>(v));
    }
    bool number_unsigned(number_unsigned_t v) override { return value(Tape::Uint, 0, v); }
    bool number_float(number_float_t v, const string_t&) override {
        // Floats and strings have their own push functions and so bypass value(); each must
        // therefore count itself as an element here.
        countInArray();
        t_.pushDouble(v);
        return true;
    }
    bool string(string_t& s) override {
        countInArray();
        t_.pushString(s);
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool key(string_t& s) override {
        // Members are counted by their keys. The value that follows adds nothing, because
        // countInArray() ignores a container that is an object.
        ++counts_.back();
        t_.pushString(s);
        return true;
    }
    // The size argument is ignored: for JSON text the parser does not know it in advance, so the
    // count is kept in counts_ and written by close().
    bool start_object(std::size_t) override { return open(Tape::Object); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Tape::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& e) override {
        // The position is the end of the token read last. A syntax error is reported at the last
        // character read, a number out of range at the number's start.
        if (dynamic_cast<const json::out_of_range*>(&e))
            errorByte = position > lastToken.size() ? position - lastToken.size() : 0;
        else
            errorByte = position ? position - 1 : 0;
        problem = jsonProblem(e);
        return false;
    }

    // Set when open() refuses a bracket. That stops the parse without a call of parse_error(), so
    // errorByte and problem stay empty and the caller has to work out both itself.
    bool tooDeep = false;
    size_t errorByte = 0;
    std::string problem;

  private:
    // Has to run before the value is pushed on the open_ stack: it looks at the innermost open
    // container, and a nested array would otherwise count itself as its own first element.
    void countInArray() {
        if (!open_.empty() && t_.nodes_[open_.back()].head >> Tape::kCountBits == Tape::Array)
            ++counts_.back();
    }
    bool value(Tape::Type type, uint32_t count, uint64_t payload) {
        countInArray();
        t_.push(type, count, payload);
        return true;
    }
    bool open(Tape::Type type) {
        // The test comes before the push, so a limit of 2 lets "[[" through and refuses the third
        // bracket.
        if (static_cast<int>(open_.size()) >= maxDepth_) {
            tooDeep = true;
            return false;
        }
        countInArray();
        open_.push_back(t_.push(type, 0, 0));
        counts_.push_back(0);
        return true;
    }
    bool close() {
        // By now everything inside the container is on the tape, so the end of the tape is the
        // container's end. The stacks are popped afterwards, as they hold the index and count it
        // needs.
        t_.close(open_.back(), counts_.back());
        open_.pop_back();
        counts_.pop_back();
        return true;
    }

    Tape& t_;
    int maxDepth_;
    // Two stacks in step, one entry for each container still open: its index on the tape, and its
    // elements or members so far.
    std::vector<uint32_t> open_, counts_;
};

#if defined(HOSTSIM_SIMDJSON)
// The same tape from simdjson's much faster parse. Only text that it parses, within the nesting
// limit, goes this way; for anything else (an error, or what simdjson refuses and nlohmann-json
// takes, such as integers past 64 bits or a byte order mark) the events of nlohmann-json's parse
// write the tape, and give the error its position. Both parsers read the same values from the
// text they both take: integers as integers, the rest as doubles rounded alike.
class FastTape {
  public:
    FastTape(Tape& tape, int maxDepth) : t_(tape), maxDepth_(maxDepth) {}

    // simdjson's values are read as they are parsed (its on-demand parse), so that no tree of
    // simdjson's own stands beside the tape: only the index of the text's structure does.
    bool fill(const std::string& text) {
        // The parser owns the buffers that the document and its unescaped strings refer to, so it
        // is declared before them and outlives them.
        simdjson::ondemand::parser parser;
        // Text with room for simdjson's padding past its end is read where it is, not copied.
        const bool padded = text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING;
        // Declared outside the condition because the view below may point into it for the rest of
        // the parse.
        simdjson::padded_string copy;
        if (!padded) copy = simdjson::padded_string(text);
        simdjson::padded_string_view view =
            padded ? simdjson::padded_string_view(text.data(), text.size(), text.capacity())
                   : simdjson::padded_string_view(copy);
        simdjson::ondemand::document doc;
        simdjson::ondemand::value root;
        // A document of one scalar is no value here: it goes the other way.
        if (parser.iterate(view).get(doc) || doc.get_value().get(root)) return false;
        t_ = Tape();
        t_.reserve(text.size());
        // An on-demand parse finds an error when it reaches it, so a failure can leave a partly
        // written tape. The caller must clear the tape before it is filled another way.
        if (!value(root, 0)) return false;
        // Nothing but white space may follow the value.
        return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
    }

  private:
    bool value(simdjson::ondemand::value v, int depth) {
        using simdjson::ondemand::json_type;
        json_type type;
        if (v.type().get(type)) return false;
        switch (type) {
            case json_type::array: {
                if (depth >= maxDepth_) return false;
                simdjson::ondemand::array elements;
                if (v.get_array().get(elements)) return false;
                uint32_t at = t_.push(Tape::Array, 0, 0);
                uint32_t n = 0;
                for (auto element : elements) {
                    simdjson::ondemand::value e;
                    if (element.get(e) || !value(e, depth + 1)) return false;
                    ++n;
                }
                t_.close(at, n);
                return true;
            }
            case json_type::object: {
                if (depth >= maxDepth_) return false;
                simdjson::ondemand::object members;
                if (v.get_object().get(members)) return false;
                uint32_t at = t_.push(Tape::Object, 0, 0);
                uint32_t n = 0;
                for (auto member : members) {
                    simdjson::ondemand::field field;
                    std::string_view key;
                    if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
                    t_.pushString(key);
                    if (!value(field.value(), depth + 1)) return false;
                    ++n;
                }
                t_.close(at, n);
                return true;
            }
            case json_type::string: {
                std::string_view s;
                if (v.get_string().get(s)) return false;
                t_.pushString(s);
                return true;
            }
            case json_type::number: {
                // The kind first, then the value read as that kind: simdjson 3.0's get_number()
                // gives 0 for a decimal number of more than 19 digits, which get_double() reads.
                simdjson::ondemand::number_type type;
                if (v.get_number_type().get(type)) return false;
                switch (type) {
                    case simdjson::ondemand::number_type::signed_integer: {
                        int64_t i;
                        if (v.get_int64().get(i)) return false;
                        t_.push(Tape::Int, 0, static_cast<uint64_t>(i));
                        return true;
                    }
                    case simdjson::ondemand::number_type::unsigned_integer: {
                        uint64_t u;
                        if (v.get_uint64().get(u)) return false;
                        t_.push(Tape::Uint, 0, u);
                        return true;
                    }
                    case simdjson::ondemand::number_type::floating_point_number: {
                        double d;
                        if (v.get_double().get(d)) return false;
                        t_.pushDouble(d);
                        return true;
                    }
                }
                return false;
            }
            case json_type::boolean: {
                bool b;
                if (v.get_bool().get(b)) return false;
                t_.push(Tape::Bool, 0, b ? 1 : 0);
                return true;
            }
            case json_type::null: {
                bool null;
                if (v.is_null().get(null) || !null) return false;
                t_.push(Tape::Null, 0, 0);
                return true;
            }
        }
        return false;
    }
    Tape& t_;
    int maxDepth_;
};
#endif

// Where a text nests its arrays and objects deeper than the limit: the byte of the bracket that
// opens one level too many. Only asked of text that parsed up to there.
size_t deepestBracket(const std::string& text, int limit) {
    // With a limit of 2, the text [["[",[1]]] gives byte 6: the brackets at 0 and 1 are allowed,
    // the one at 3 is inside a string, and the one at 6 opens the third level.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return 0;
}

// ---- Positions and errors ----

// A name or key as an error quotes it, control characters escaped, so that the error stays one
// line.
std::string quote(std::string_view s) {
    // Quotes and backslashes inside the name are left as they are; the result is for people to
    // read, not to be parsed again.
    std::string out = "\"";
    for (char c : s) {
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A JSON pointer, kept as a chain of the keys and indexes leading to the value; written out
// only for an error.
struct Where {
    // Links point at Where objects in the callers' frames, so a parent must outlive its children.
    // That is why readers name a Where before deriving from it in a loop; a temporary is good just
    // until the end of the call it is passed to.
    const Where* parent = nullptr;
    // Not a copy: it views a literal or a key on the tape.
    std::string_view key;
    size_t index = std::string_view::npos;  // npos: a member's key; else an element's index

    std::string pointer() const {
        // The root has no parent and is the empty pointer. From there each level adds one step,
        // for example /text/3/content/0.
        if (!parent) return "";
        std::string out = parent->pointer() + "/";
        if (index != std::string_view::npos) return out + std::to_string(index);
        // Control characters escaped, so that the error stays one line.
        std::string quoted = quote(key);
        // The quotes that quote() adds are cut off again. Then ~ and / get their JSON pointer
        // escapes, since a bare slash would look like another level: the key a/b becomes a~1b.
        for (char c : std::string_view(quoted).substr(1, quoted.size() - 2))
            out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
        return out;
    }
};

// Stores the address of w, so w must still exist when the result is used.
Where at(const Where& w, std::string_view key) {
    return {&w, key, std::string_view::npos};
}
Where at(const Where& w, size_t index) {
    return {&w, {}, index};
}

struct LoadError {
    std::string where, what;
};

// The pointer is turned into text before the throw, because the chain of Where objects lies in
// frames that the exception unwinds. loadDocumentText() catches it. The root's empty pointer is
// shown as "/".
[[noreturn]] void fail(const Where& where, const std::string& what) {
    std::string pointer = where.pointer();
    throw LoadError{pointer.empty() ? "/" : pointer, what};
}

// The members of an object that a reader expects, each by name; any other key is an error. A key
// given twice counts once, with its last value.
class Fields {
  public:
    // The list may hold at most kMax names, which is not checked here; the longest one in use, in
    // item(), has 14. The names are kept as views, so they should be literals.
    Fields(J j, const Where& w, std::initializer_list<std::string_view> allowed) {
        if (!j.isObject()) fail(w, "expected an object");
        for (std::string_view name : allowed) names_[n_++] = name;
        J k = j.first();
        // Keys and values alternate on the tape: k is a key, v its value, and v.next() the
        // following key, however much v contains.
        for (uint32_t m = 0; m < j.size(); ++m) {
            J v = k.next();
            size_t slot = find(k.str());
            if (slot == n_) fail(at(w, k.str()), "unknown key " + quote(k.str()));
            // A repeated key lands in the same slot, which is how the last value wins. The earlier
            // value is dropped without being looked at by any reader.
            values_[slot] = v;
            present_[slot] = true;
            k = v.next();
        }
    }
    bool has(std::string_view name) const { return present_[find(name)]; }
    // Ask has() first. The cursor of an absent member has no tape, and reading it would follow a
    // null pointer.
    J operator[](std::string_view name) const { return values_[find(name)]; }

  private:
    size_t find(std::string_view name) const {
        size_t i = 0;
        while (i < n_ && name != names_[i]) ++i;
        // A name that is not in the list gives n_, a slot that is never marked present. The arrays
        // have one slot more than kMax so that this also works with a full list.
        return i;
    }
    static constexpr size_t kMax = 16;
    std::string_view names_[kMax];
    J values_[kMax + 1] = {};
    bool present_[kMax + 1] = {};
    size_t n_ = 0;
};

// A text of the file; the host keeps none with U+0000 (it would end the text at the boundary).
std::string_view text(J j, const Where& w) {
    // The view returned points into the tape; str() is for callers that keep the text.
    if (!j.isString()) fail(w, "expected a string");
    std::string_view s = j.str();
    if (s.find('\0') != std::string_view::npos) fail(w, "a text holds U+0000 (NUL)");
    return s;
}

std::string str(J j, const Where& w) {
    return std::string(text(j, w));
}

int32_t integer(J j, const Where& w) {
    // The two parsers label positive integers differently, so both types are taken. A number
    // written as 3.0 or 1e2 is a Float on the tape and is refused.
    if (j.type() == Tape::Uint) {
        if (j.asUint() > INT32_MAX) fail(w, "integer out of range");
        return static_cast<int32_t>(j.asUint());
    }
    if (j.type() != Tape::Int) fail(w, "expected an integer");
    int64_t v = j.asInt();
    if (v < INT32_MIN || v > INT32_MAX) fail(w, "integer out of range");
    return static_cast<int32_t>(v);
}

// Points (or percentages) written as numbers; held as 16.16 metrics.
int32_t metric(J j, const Where& w) {
    if (!j.isNumber()) fail(w, "expected a number");
    // 10.5 becomes 688128. The largest size is just under 32768, as 32768 * 65536 no longer fits
    // in 32 bits. The range is tested before rounding, so lround() and the cast get a value they
    // can hold.
    double v = j.asDouble() * 65536.0;
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0) fail(w, "number out of range");
    return static_cast<int32_t>(std::lround(v));
}

bool boolean(J j, const Where& w) {
    if (j.type() != Tape::Bool) fail(w, "expected true or false");
    return j.node().payload != 0;
}

// Gives the value back so that a check and a use fit in one expression; some callers use it for
// the check alone.
J array(J j, const Where& w) {
    if (!j.isArray()) fail(w, "expected an array");
    return j;
}

StoredProps storedProps(J j, const Where& where) {
    if (!j.isObject()) fail(where, "expected an object");
    StoredProps out;
    J k = j.first();
    for (uint32_t m = 0; m < j.size(); ++m) {
        J value = k.next();
        std::string_view key = k.str();
        Where w = at(where, key);
        int64_t codeValue = 0;
        // At most ten digits, read only while they are digits: a long key never overflows.
        bool digits = !key.empty() && key.size() <= 10;
        for (size_t i = 0; digits && i < key.size(); ++i) {
            // Ten digits reach at most 9999999999, which fits easily in 64 bits, so the comparison
            // with INT32_MAX below sees the true value.
            digits = key[i] >= '0' && key[i] <= '9';
            codeValue = codeValue * 10 + (key[i] - '0');
        }
        // "12" is taken; "", "0", "-5" and "1a" are not. Leading zeros pass, so "7" and "07" mean
        // the same code and the later one wins.
        if (!digits || codeValue <= 0 || codeValue > INT32_MAX)
            fail(w, "a property key is a positive code number");
        if (value.isString())
            out[static_cast<int32_t>(codeValue)] = str(value, w);
        else
            out[static_cast<int32_t>(codeValue)] = integer(value, w);
        k = value.next();
    }
    return out;
}

// ---- Documents ----

class DocLoader {
  public:
    // Keeps references to all three, so they must outlive the loader. One loader reads one
    // document, as its counters are not reset.
    DocLoader(Model& m, Document& d, const LoadOptions& limits) : m_(m), d_(d), limits_(limits) {}

    // The order of the steps here counts, not the order of keys in the file. Colours come before
    // the formats that name them, variable formats before the text that uses them, and the
    // selection last because it refers to paragraphs by number and checks offsets against their
    // length.
    void load(J root) {
        Where w;
        Fields f(root, w,
                 {"hdoc", "page", "props", "colors", "paragraphFormats", "characterFormats",
                  "variableFormats", "files", "text", "selection"});
        if (!f.has("hdoc")) fail(w, "missing \"hdoc\": 1 (not a hostsim document)");
        if (integer(f["hdoc"], at(w, "hdoc")) != 1) fail(at(w, "hdoc"), "unknown document version");
        if (f.has("page")) loadPage(f["page"], at(w, "page"));
        if (f.has("props")) d_.stored = storedProps(f["props"], at(w, "props"));
        if (f.has("colors")) loadColors(f["colors"], at(w, "colors"));
        if (f.has("paragraphFormats"))
            loadFormats(f["paragraphFormats"], at(w, "paragraphFormats"), Kind::PgfFmt, d_.pgfFmts);
        if (f.has("characterFormats"))
            loadFormats(f["characterFormats"], at(w, "characterFormats"), Kind::CharFmt,
                        d_.charFmts);
        if (f.has("variableFormats")) loadVarFmts(f["variableFormats"], at(w, "variableFormats"));
        if (f.has("files")) loadFiles(f["files"], at(w, "files"));
        if (f.has("text")) {
            Where wt = at(w, "text");
            J text = array(f["text"], wt);
            // Container 0 marks a paragraph of the main text. Paragraphs in tables get the id of
            // their table or cell instead.
            for (auto [p, i] : Elements{text}) d_.body.push_back(paragraph(p, at(wt, i), 0));
        }
        if (f.has("selection")) {
            J sel = f["selection"];
            loadSelection(&sel, at(w, "selection"));
        } else {
            loadSelection(nullptr, at(w, "selection"));
        }
    }

  private:
    void loadPage(J j, const Where& w) {
        array(j, w);
        // The exact count also keeps the index within d_.page below. The ten values are checked as
        // integers only, not for whether they make a sensible page.
        if (j.size() != 10)
            fail(w,
                 "expected 10 numbers: width, height, columns, gap, top, bottom, "
                 "left, right, sidedness, visible");
        for (auto [v, i] : Elements{j}) d_.page[i] = integer(v, at(w, i));
        d_.hasPage = true;
    }

    void loadColors(J j, const Where& where) {
        array(j, where);
        for (auto [e, i] : Elements{j}) {
            Where w = at(where, i);
            Fields f(e, w, {"name", "cmyk", "props"});
            Color& c = named<Color>(f, w, code::kColor);
            if (f.has("cmyk")) {
                Where wc = at(w, "cmyk");
                J v = array(f["cmyk"], wc);
                if (v.size() != 4) fail(wc, "expected 4 percentages");
                for (auto [p, k] : Elements{v}) {
                    Where wk = at(wc, k);
                    c.cmyk[k] = metric(p, wk);
                    // The value is already stored when it is tested. That is harmless, because a
                    // failure removes the whole document.
                    if (!rules::colorPercent(c.cmyk[k])) fail(wk, "a percentage is 0 to 100");
                }
            }
            if (f.has("props")) c.stored = storedProps(f["props"], at(w, "props"));
            d_.colors.push_back(c.id);
        }
    }

    // A colour or format: made, named as the file says, and found by that name from now on.
    template <class T, class... A>
    T& named(const Fields& f, const Where& w, int type, A&&... args) {
        // The object is made before its name is checked, so it exists nameless if the name is
        // missing or taken; the removal of the document's objects after an error covers it. The
        // extra arguments go to the constructor, such as the kind of a Format.
        T& o = m_.make<T>(d_.id, std::forward<A>(args)...);
        o.name = requiredName(f, w, type);
        Model::addName(d_, type, o.name, o.id);
        return o;
    }

    std::string requiredName(const Fields& f, const Where& w, int type) {
        if (!f.has("name")) fail(w, "missing \"name\"");
        Where wn = at(w, "name");
        std::string name = str(f["name"], wn);
        if (name.empty()) fail(wn, "empty name");
        // Must run before addName() registers this object, or each name would clash with itself.
        // The lookup includes the type, and the error points at the second of the two.
        if (m_.namedObject(d_, type, name)) fail(wn, quote(name) + " exists twice");
        return name;
    }

    VsObjectId colorNamed(J j, const Where& w) {
        // An unknown name is an error, not a new colour. Since load() reads all colours first, it
        // does not matter where in the file they stand.
        std::string name = str(j, w);
        VsObjectId id = m_.namedObject(d_, code::kColor, name);
        if (!id) fail(w, "unknown colour " + quote(name));
        return id;
    }

    int32_t weight(J j, const Where& w) {
        int32_t v = integer(j, w);
        if (!rules::fontWeight(v)) fail(w, "a weight is 100 to 900");
        return v;
    }

    int32_t size(J j, const Where& w) {
        int32_t v = metric(j, w);
        if (!rules::fontSize(v)) fail(w, "a size is not negative");
        return v;
    }

    void loadFormats(J j, const Where& where, Kind kind, IdList& list) {
        array(j, where);
        // Paragraph and character formats share this reader; the kind decides under which type
        // their names are registered, and the caller passes the matching list.
        int type = kind == Kind::PgfFmt ? code::kPgfFmt : code::kCharFmt;
        for (auto [e, i] : Elements{j}) {
            Where w = at(where, i);
            Fields f(e, w, {"name", "color", "font", "size", "weight", "italic"});
            Format& fmt = named<Format>(f, w, type, kind);
            if (f.has("color")) fmt.color = colorNamed(f["color"], at(w, "color"));
            if (f.has("font")) fmt.font = str(f["font"], at(w, "font"));
            if (f.has("size")) fmt.size = size(f["size"], at(w, "size"));
            if (f.has("weight")) fmt.weight = weight(f["weight"], at(w, "weight"));
            if (f.has("italic")) fmt.italic = boolean(f["italic"], at(w, "italic"));
            list.push_back(fmt.id);
        }
    }

    void loadVarFmts(J j, const Where& where) {
        array(j, where);
        // The number of names is known beforehand, so the room is made once instead of growing
        // with each one.
        Model::reserveNames(d_, code::kVarFmt, j.size());
        for (auto [e, i] : Elements{j}) {
            Where w = at(where, i);
            Fields f(e, w, {"name", "definition", "system"});
            VarFmt& fmt = named<VarFmt>(f, w, code::kVarFmt);
            if (f.has("definition")) fmt.definition = str(f["definition"], at(w, "definition"));
            if (f.has("system")) fmt.system = boolean(f["system"], at(w, "system"));
            d_.varFmts.push_back(fmt.id);
        }
    }

    void loadFiles(J j, const Where& where) {
        array(j, where);
        for (auto [e, i] : Elements{j}) {
            Where w = at(where, i);
            Fields f(e, w, {"graphic", "text"});
            // Equal means that both are given or neither is; exactly one is wanted.
            if (f.has("graphic") == f.has("text"))
                fail(w, "expected one of \"graphic\" or \"text\" with a path");
            const char* kind = f.has("graphic") ? "graphic" : "text";
            d_.files.push_back({kind, str(f[kind], at(w, kind))});
        }
    }

    CharProps props(const Fields& f, const Where& w, const CharProps& base) {
        // Starts from the base and replaces what the file mentions. If a cross-reference has
        // weight 700 and a colour, a piece of it with weight 400 keeps the colour and changes just
        // the weight.
        CharProps p = base;
        if (f.has("tag")) p.tag = str(f["tag"], at(w, "tag"));
        if (f.has("color")) p.color = colorNamed(f["color"], at(w, "color"));
        if (f.has("font")) p.font = str(f["font"], at(w, "font"));
        if (f.has("size")) p.size = size(f["size"], at(w, "size"));
        if (f.has("weight")) p.weight = weight(f["weight"], at(w, "weight"));
        if (f.has("italic")) p.italic = boolean(f["italic"], at(w, "italic"));
        return p;
    }

    static size_t characters(std::string_view s) {
        size_t n = 0;
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter
        // such as é counts once. The text is not validated here.
        for (char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
        return n;
    }

    // How many positions a paragraph's items take, as far as they are well formed (a guess
    // for the room to make; the items themselves are checked when they are read).
    static size_t positions(J content) {
        size_t n = 0;
        for (Element el : Elements{content}) {
            J e = el.value;
            if (e.isString()) {
                n += characters(e.str());
                continue;
            }
            // A variable, marker, footnote, frame or table takes a single position, whatever it
            // contains.
            size_t one = 1;
            if (e.isObject()) {
                J k = e.first();
                for (uint32_t m = 0; m < e.size(); ++m) {
                    J v = k.next();
                    // The guess may be too high: a marker with the text "abc" is counted as 3 but
                    // takes 1 position. That costs some spare room and nothing else.
                    if (k.str() == "text" && v.isString()) one = characters(v.str());
                    if (k.str() == "content" && v.isArray()) one = positions(v);
                    k = v.next();
                }
            }
            n += one;
        }
        return n;
    }

    // The characters of a text, one position each, in that style.
    void appendText(Paragraph& p, J j, const Where& w, uint32_t style, VsObjectId ranged) {
        std::string_view s = text(j, w);
        // For a paragraph written as one string this is its exact length. For a list of items,
        // paragraph() has already made room for all of them.
        if (p.pos.empty()) p.pos.reserve(characters(s));
        // Plain ASCII at once; what follows one character at a time.
        size_t ascii = 0;
        while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
        p.pos.appendNarrow(s.data(), ascii, style, ranged);
        for (size_t i = ascii; i < s.size();) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            // The leading bits give the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx
            // three, 11110xxx four. Anything else, such as a stray continuation byte, gives 0 and
            // is refused.
            int len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
            if (len == 0 || i + len > s.size()) fail(w, "not UTF-8");
            // The length bits are masked off and each continuation byte adds six more. For é, the
            // bytes C3 A9: C3 & 1F is 3, then (3 << 6) | 29 (hex) is E9.
            char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
            for (int k = 1; k < len; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + k]);
                if ((cc >> 6) != 2) fail(w, "not UTF-8");
                cp = (cp << 6) | (cc & 0x3f);
            }
            // The smallest code point that needs each length, indexed by length. A lower value is
            // an overlong form: C0 80 would decode to 0. Surrogates and values above 10FFFF are
            // refused as well.
            static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < minimum[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                fail(w, "not UTF-8");
            // A character has a code point and no anchor; an anchored object, at the end of
            // item(), is the reverse. ranged is the id of the cross-reference that covers the
            // character, or 0.
            p.pos.push_back(Pos{cp, 0, ranged, style});
            i += len;
        }
    }

    uint32_t plainStyle() {
        // The default style is interned at the first plain string and remembered, so that the many
        // strings without formatting do not look it up again.
        if (!plainStyle_) plainStyle_ = d_.intern(CharProps{}) + 1;
        return *plainStyle_ - 1;
    }

    VsObjectId paragraph(J j, const Where& w, VsObjectId container) {
        // This reference stays in use while items, and tables inside them, make further objects,
        // paragraphs among them. It relies on make() leaving existing objects where they are.
        Paragraph& p = m_.make<Paragraph>(d_.id);
        p.container = container;
        if (j.isString()) {
            appendText(p, j, w, plainStyle(), 0);
            return p.id;
        }
        Fields f(j, w, {"format", "content"});
        // Kept as a name and not looked up, so a format that the document does not define is no
        // error here. A variable's format, by contrast, has to exist.
        if (f.has("format")) p.format = str(f["format"], at(w, "format"));
        if (f.has("content")) {
            Where wc = at(w, "content");
            J content = array(f["content"], wc);
            p.pos.reserve(positions(content));
            for (auto [e, i] : Elements{content}) item(p, e, at(wc, i));
        }
        return p.id;
    }

    void item(Paragraph& p, J j, const Where& w) {
        if (j.isString()) return appendText(p, j, w, plainStyle(), 0);
        if (!j.isObject()) fail(w, "expected a string or an object");
        Fields f(j, w,
                 {"text", "var", "marker", "footnote", "frame", "table", "xref", "content", "tag",
                  "color", "font", "size", "weight", "italic"});
        // "text" is left out of this list because it may accompany a marker, where it is the
        // marker's own text. It decides the kind just when nothing else does.
        static constexpr std::string_view kinds[] = {"var",   "marker", "footnote",
                                                     "frame", "table",  "xref"};
        std::string_view kind;
        for (std::string_view k : kinds)
            if (f.has(k)) {
                if (!kind.empty())
                    fail(w, "one item holds both \"" + std::string(kind) + "\" and \"" +
                                std::string(k) + "\"");
                kind = k;
            }
        if (kind.empty() && f.has("text")) kind = "text";
        if (kind.empty())
            fail(w, "expected one of text, var, marker, footnote, frame, table, xref");
        // Fields accepts any key that some kind of item uses. These two checks narrow that down to
        // the kind at hand.
        if (f.has("text") && kind != "text" && kind != "marker")
            fail(at(w, "text"), "unknown key \"text\"");
        if (f.has("content") && kind != "xref") fail(at(w, "content"), "unknown key \"content\"");
        CharProps cp = props(f, w, CharProps{});
        if (kind == "text") return appendText(p, f["text"], at(w, "text"), d_.intern(cp), 0);
        // Handled apart because a cross-reference covers a stretch of characters, while the kinds
        // below take one position that holds their id.
        if (kind == "xref") return xref(p, f, w, cp);
        VsObjectId anchor = 0;
        if (kind == "var") {
            Where wv = at(w, "var");
            std::string name = str(f["var"], wv);
            VsObjectId fmt = m_.namedObject(d_, code::kVarFmt, name);
            if (!fmt) fail(wv, "unknown variable format " + quote(name));
            Anchored& v = m_.make<Anchored>(d_.id, Kind::Var);
            v.format = fmt;
            v.pgf = p.id;
            anchor = v.id;
            // Variables are also listed on the document, in the order in which they are read.
            // Markers, footnotes and frames are reached through the position pushed below.
            d_.vars.push_back(v.id);
        } else if (kind == "marker") {
            Anchored& a = m_.make<Anchored>(d_.id, Kind::Marker);
            a.name = str(f["marker"], at(w, "marker"));
            if (f.has("text")) a.text = str(f["text"], at(w, "text"));
            a.pgf = p.id;
            anchor = a.id;
        } else if (kind == "footnote") {
            Anchored& a = m_.make<Anchored>(d_.id, Kind::Footnote);
            a.text = str(f["footnote"], at(w, "footnote"));
            a.pgf = p.id;
            anchor = a.id;
        } else if (kind == "frame") {
            Anchored& a = m_.make<Anchored>(d_.id, Kind::Frame);
            a.name = str(f["frame"], at(w, "frame"));
            a.pgf = p.id;
            anchor = a.id;
        } else {
            // A table is read completely, nested tables included, before its anchor is added to
            // this paragraph.
            anchor = table(f["table"], at(w, "table"), p.id);
        }
        p.pos.push_back(Pos{0, anchor, 0, d_.intern(cp)});
    }

    void xref(Paragraph& p, const Fields& f, const Where& w, const CharProps& cp) {
        XRef& x = m_.make<XRef>(d_.id);
        x.name = str(f["xref"], at(w, "xref"));
        x.pgf = p.id;
        // Listed on the document, while its text stays in the paragraph: each character of the
        // text carries x.id.
        d_.ranged.push_back(x.id);
        if (!f.has("content")) fail(w, "a cross-reference needs its \"content\"");
        Where wc = at(w, "content");
        J content = array(f["content"], wc);
        if (content.size() == 0) fail(wc, "a cross-reference covers some text");
        for (auto [e, i] : Elements{content}) {
            Where wi = at(wc, i);
            if (e.isString()) {
                appendText(p, e, wi, d_.intern(cp), x.id);
                continue;
            }
            // Pieces of a cross-reference are text with formatting. The list has no kinds such as
            // var or table, so one of those inside is reported as an unknown key.
            Fields g(e, wi, {"text", "tag", "color", "font", "size", "weight", "italic"});
            if (!g.has("text")) fail(wi, "missing \"text\"");
            appendText(p, g["text"], at(wi, "text"), d_.intern(props(g, wi, cp)), x.id);
        }
    }

    VsObjectId table(J j, const Where& w, VsObjectId anchorPgf) {
        // Tables in cells of tables: deep enough for any document, shallow enough for the stack.
        if (++tableDepth_ > limits_.tableNesting) fail(w, "tables nested too deeply");
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{tableDepth_};
        Fields f(j, w,
                 {"title", "format", "columns", "widths", "headingRows", "footingRows", "rows",
                  "props"});
        Table& t = m_.make<Table>(d_.id);
        t.anchorPgf = anchorPgf;
        d_.tables.push_back(t.id);
        if (f.has("format")) t.format = str(f["format"], at(w, "format"));
        if (f.has("props")) t.stored = storedProps(f["props"], at(w, "props"));
        if (f.has("title") && !f["title"].isNull())
            t.title = paragraph(f["title"], at(w, "title"), t.id);
        Where wr = at(w, "rows");
        int64_t columns = 0;
        J rows{nullptr, 0};
        bool hasRows = f.has("rows");
        if (hasRows) {
            rows = array(f["rows"], wr);
            if (rows.size() > 0) columns = array(rows.first(), at(wr, 0)).size();
        }
        if (f.has("columns")) {
            int given = integer(f["columns"], at(w, "columns"));
            if (hasRows && rows.size() > 0 && given != columns)
                fail(at(w, "columns"), "the rows have " + std::to_string(columns) + " cells");
            columns = given;
        }
        if (columns < 1) fail(w, "a table has at least one column");
        if (columns > limits_.columns)
            fail(f.has("columns") ? at(w, "columns") : at(wr, 0),
                 "a table has at most " + std::to_string(limits_.columns) + " columns");
        int64_t rowCount = hasRows ? rows.size() : 0;
        if (rowCount > limits_.rows)
            fail(wr, "a table has at most " + std::to_string(limits_.rows) + " rows");
        cells_ += rowCount * columns;
        if (cells_ > limits_.cells)
            fail(wr, "the tables of a document hold at most " + std::to_string(limits_.cells) +
                         " cells");
        t.columns = static_cast<int>(columns);
        t.widths.assign(t.columns, kDefaultColumnWidth);
        if (f.has("widths")) {
            Where ww = at(w, "widths");
            J wj = array(f["widths"], ww);
            if (wj.size() != columns) fail(ww, "expected " + std::to_string(columns) + " widths");
            for (auto [e, i] : Elements{wj}) {
                Where wi = at(ww, i);
                t.widths[i] = metric(e, wi);
                if (!rules::columnWidth(t.widths[i])) fail(wi, "a width is more than 0");
            }
        }
        if (hasRows) {
            for (auto [cells, r] : Elements{rows}) {
                Where wrow = at(wr, r);
                array(cells, wrow);
                if (cells.size() != columns)
                    fail(wrow, "expected " + std::to_string(columns) + " cells");
                Row& row = m_.make<Row>(d_.id);
                row.table = t.id;
                t.rows.push_back(row.id);
                for (auto [e, c] : Elements{cells}) {
                    Cell& cell = m_.make<Cell>(d_.id);
                    cell.row = row.id;
                    row.cells.push_back(cell.id);
                    Where wc = at(wrow, c);
                    if (e.isString()) {
                        cell.pgfs.push_back(paragraph(e, wc, cell.id));
                    } else {
                        array(e, wc);
                        if (e.size() == 0) fail(wc, "a cell holds at least one paragraph");
                        for (auto [p, k] : Elements{e})
                            cell.pgfs.push_back(paragraph(p, at(wc, k), cell.id));
                    }
                }
            }
        }
        if (f.has("headingRows")) t.headingRows = integer(f["headingRows"], at(w, "headingRows"));
        if (f.has("footingRows")) t.footingRows = integer(f["footingRows"], at(w, "footingRows"));
        int64_t n = static_cast<int64_t>(t.rows.size());
        if (!rules::rowParts(t.headingRows, t.footingRows, n))
            fail(w, "heading and footing rows exceed the rows of the table");
        return t.id;
    }

    void loadSelection(const J* j, const Where& w) {
        if (!j) {
            // The start of the first paragraph in search order: the main text's first, if any
            // (tables are anchored in the main text, so without it there is no paragraph).
            if (!d_.body.empty()) d_.selection = {{d_.body.front(), 0}, {d_.body.front(), 0}};
            return;
        }
        const std::vector<VsObjectId>& order = m_.searchOrder(d_);
        Fields f(*j, w, {"paragraph", "from", "toParagraph", "to"});
        if (!f.has("paragraph")) fail(w, "missing \"paragraph\"");
        auto pick = [&](const char* key) {
            int i = integer(f[key], at(w, key));
            if (i < 0 || i >= static_cast<int>(order.size()))
                fail(at(w, key), "no paragraph " + std::to_string(i));
            return i;
        };
        int beg = pick("paragraph");
        int end = f.has("toParagraph") ? pick("toParagraph") : beg;
        auto offset = [&](const char* key, int index) {
            int v = f.has(key) ? integer(f[key], at(w, key)) : 0;
            if (!rules::withinParagraph(v, static_cast<int64_t>(m_.pgf(order[index])->pos.size())))
                fail(at(w, key), "offset beyond the paragraph");
            return v;
        };
        int from = offset("from", beg);
        int to = f.has("to") ? offset("to", end) : from;
        if (!rules::runsForwards(m_, d_, order[beg], from, order[end], to))
            fail(w, "the selection ends before it begins");
        d_.selection = {{order[beg], from}, {order[end], to}};
    }

    // 72 points in 16.16, the same form that metric() produces for widths given in the file.
    static constexpr int32_t kDefaultColumnWidth = 72 * 65536;
    int tableDepth_ = 0;
    // Cells of all tables so far. It is not reduced when a table is finished, unlike tableDepth_.
    int64_t cells_ = 0;
    std::optional<uint32_t> plainStyle_;
    Model& m_;
    Document& d_;
    const LoadOptions& limits_;
};

std::string folderOf(const std::string& path) {
    return utf8Path(pathOf(path).parent_path());
}

std::string joinPath(const std::string& folder, const std::string& rel) {
    if (folder.empty() || pathOf(rel).is_absolute()) return rel;
    return utf8Path((pathOf(folder) / pathOf(rel)).lexically_normal());
}

void loadBook(Model& m, Book& b, J root) {
    Where w;
    Fields f(root, w, {"hbook", "components", "props"});
    if (!f.has("hbook")) fail(w, "missing \"hbook\": 1 (not a hostsim book)");
    if (integer(f["hbook"], at(w, "hbook")) != 1) fail(at(w, "hbook"), "unknown book version");
    if (f.has("props")) b.stored = storedProps(f["props"], at(w, "props"));
    if (!f.has("components")) return;
    Where wc = at(w, "components");
    J comps = array(f["components"], wc);
    std::error_code ec;
    // The book's path in canonical form, so that a component which reaches the book by another
    // spelling or through a symbolic link is still recognised. The weak variant accepts paths
    // whose last parts do not exist, and whether a component exists is not checked here.
    auto self = std::filesystem::weakly_canonical(b.path, ec);
    for (auto [e, i] : Elements{comps}) {
        Where wi = at(wc, i);
        Component& c = m.make<Component>(b.id);
        // The path is kept as written, and beside it the path resolved against the book's folder,
        // which does not depend on the current directory of the process.
        c.path = str(e, wi);
        c.resolved = joinPath(folderOf(b.path), c.path);
        if (std::filesystem::weakly_canonical(c.resolved, ec) == self)
            fail(wi, "the book names itself as a component");
        // Compared exactly, so the case of the letters counts. The components are not opened here.
        auto ext = std::filesystem::path(c.path).extension();
        if (ext != ".hdoc" && ext != ".odt" && ext != ".fodt")
            fail(wi, "a component is a .hdoc, .odt or .fodt document");
        b.components.push_back(c.id);
    }
}

std::string fileName(const std::string& path) {
    return path.empty() ? "(text)" : path;
}

std::string sizeText(size_t bytes) {
    // 134217728 gives "128 MiB". A size that is not a whole number of MiB is given in bytes, so
    // that the message states the exact limit.
    if (bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

VsObjectId loadDocumentText(Model& model, const std::string& text, const std::string& path,
                            std::string* error, const LoadOptions& limits) {
    // Tested here too, since this function can be called with text that did not come through
    // readRegularFile().
    if (text.size() > limits.fileBytes) {
        if (error)
            *error = fileName(path) + ": larger than the " + sizeText(limits.fileBytes) +
                     " a file may hold";
        return 0;
    }
    Tape tape;
#if defined(HOSTSIM_SIMDJSON)
    // False covers both bad text and text that simdjson does not take. No error is reported yet;
    // the slower parse decides which it is.
    bool fast = limits.fastParser && FastTape(tape, limits.nesting).fill(text);
#else
    bool fast = false;
#endif
    if (!fast) {
        // Drops what the fast parse may have written before it gave up. Without this the new nodes
        // would follow the old ones, and node 0 would not be the root.
        tape = Tape();
        TapeBuilder builder(tape, text.size(), limits.nesting);
        if (!json::sax_parse(text.begin(), text.end(), &builder)) {
            if (error) {
                size_t byte = builder.errorByte;
                std::string problem = builder.problem;
                // The builder has no position for this case, so the text is scanned again for the
                // offending bracket. That happens once, on the way to an error.
                if (builder.tooDeep) {
                    byte = deepestBracket(text, limits.nesting);
                    problem = "nested more than " + std::to_string(limits.nesting) + " levels deep";
                }
                *error = fileName(path) + ":" + jsonLineColumn(text, byte) + ": " + problem;
            }
            return 0;
        }
    }
    tape.fit();
    // The root is the first node pushed. The cursor refers to the local tape, so whatever the
    // model keeps must be copied out of it before this function returns.
    J root{&tape, 0};
    // The path decides, not the content. Text passed without a path is read as a document, and a
    // book in it fails for lack of "hdoc".
    bool isBook = std::filesystem::path(path).extension() == ".hbook";
    VsObjectId id = 0;
    try {
        if (isBook) {
            Book& b = model.make<Book>(0);
            b.doc = b.id;
            // Set before anything is read, here and for a document below, so that the handler
            // knows what to remove if reading fails halfway.
            id = b.id;
            b.path = b.name = path;
            loadBook(model, b, root);
        } else {
            // Each array element is likely to become about one object, so this avoids repeated
            // growth while loading.
            model.reserve(tape.elements());
            Document& d = model.newDocument();
            id = d.id;
            d.path = d.name = path;
            DocLoader(model, d, limits).load(root);
        }
    } catch (const LoadError& e) {
        // Takes away the document or book together with the objects made under its id, so that a
        // failed load leaves no part of it in the model. Exceptions other than LoadError pass
        // through and skip this.
        if (id) model.eraseOwner(id);
        if (error) *error = fileName(path) + ": " + e.where + ": " + e.what;
        return 0;
    }
    return id;
}

bool readRegularFile(const std::string& path, size_t maxBytes, std::string* text,
                     std::string* error) {
    auto failed = [&](const std::string& reason) {
        if (error) *error = path + ": " + reason;
        return false;
    };
    auto tooLarge = [&] {
        return failed("larger than the " + sizeText(maxBytes) + " a file may hold");
    };
#if defined(_WIN32)
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path file = systemPath(path);  // wide, and long paths with their prefix
    fs::file_status st = fs::status(file, ec);
    if (st.type() == fs::file_type::not_found) return failed(std::strerror(ENOENT));
    if (ec) return failed(ec.message());
    if (fs::is_directory(st)) return failed(std::strerror(EISDIR));
    if (!fs::is_regular_file(st)) return failed("not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in) return failed(std::strerror(errno));
    auto size = fs::file_size(file, ec);
    if (!ec && size > maxBytes) return tooLarge();
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text->size() > maxBytes) return tooLarge();
    return true;
#else
    // Opened without waiting (a FIFO would wait for a writer), then looked at before reading.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return failed(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return failed(std::strerror(EISDIR));
    if (S_ISFIFO(st.st_mode)) return failed("a FIFO, not a regular file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return failed("a device, not a regular file");
    if (!S_ISREG(st.st_mode)) return failed("not a regular file");
    if (static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge();
    // A file growing while it is read is read up to one byte past the limit.
    text->resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == text->size()) {
            if (got > maxBytes) return tooLarge();
            text->resize(std::min(text->size() * 2, maxBytes + 1));
        }
        ssize_t n = ::read(fd, text->data() + got, text->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(std::strerror(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    text->resize(got);
    if (got > maxBytes) return tooLarge();
    return true;
#endif
}

}  // namespace hostsim

namespace hostsim::odf {

VsObjectId loadAnyFile(Model& model, const std::string& path, SourcePtr* source,
                       std::string* error) {
#if HOSTSIM_ODF
    // Here an unqualified loadFile with four arguments means the one of this namespace, which
    // fills in the source. For other paths the source is left as the caller passed it.
    if (isOdfPath(path)) return loadFile(model, path, source, error);
#endif
    (void)source;
    // The qualification is needed, as a loadFile declared in this inner namespace hides the outer
    // one. The default limits apply.
    return hostsim::loadFile(model, path, error);
}

}  // namespace hostsim::odf

namespace hostsim {

VsObjectId loadFile(Model& model, const std::string& path, std::string* error,
                    const LoadOptions& limits) {
    auto ext = std::filesystem::path(path).extension();
    if (ext != ".hdoc" && ext != ".hbook") {
#if HOSTSIM_ODF
        if (error) *error = path + ": not a document (.hdoc, .odt, .fodt) or book (.hbook, .odm)";
#else
        if (error) *error = path + ": not a .hdoc document or .hbook book";
#endif
        return 0;
    }
    std::string text;
    if (!readRegularFile(path, limits.fileBytes, &text, error)) return 0;
    return loadDocumentText(model, text, path, error, limits);
}

bool referencedFileMissing(const Document& d, const FileRef& ref) {
    std::error_code ec;
    return !std::filesystem::exists(systemPath(joinPath(folderOf(d.path), ref.path)), ec);
}

}  // namespace hostsim
