#include "hostsim/io/json_error.h"

namespace hostsim {
namespace {

using nlohmann::json;

// Builds nothing; notes where the first error is.
struct ErrorFinder : json::json_sax_t {
    size_t byte = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // The position is the end of the token read last; the error is reported at its start.
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception&) override {
        byte = position > lastToken.size() ? position - lastToken.size() + 1 : position;
        return false;
    }
};

}  // namespace

size_t jsonErrorByte(const std::string& text) {
    ErrorFinder finder;
    json::sax_parse(text, &finder);
    return finder.byte;
}

std::string jsonLineColumn(const std::string& text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

std::string jsonProblem(const nlohmann::detail::exception& e) {
    // The parser's own text: "[json.exception.parse_error.101] parse error at line 1, column 2:
    // syntax error while parsing value - invalid literal; last read: 'x'; expected ...".
    if (dynamic_cast<const json::out_of_range*>(&e)) return "a number out of range";
    std::string what = e.what();
    if (auto dash = what.find(" - "); dash != std::string::npos)
        what = what.substr(dash + 3);
    else if (auto colon = what.rfind(": "); colon != std::string::npos)
        what = what.substr(colon + 2);
    // What was read last is raw input (it may not even be UTF-8); the position says where it is.
    if (auto read = what.find("; last read: '"); read != std::string::npos) {
        auto expected = what.rfind("'; expected ");
        std::string rest = expected != std::string::npos && expected > read
                               ? what.substr(expected + 1)
                               : std::string();
        what = what.substr(0, read) + rest;
    }
    return what;
}

}  // namespace hostsim
