#include "hostsim/io/json_error.h"

#include <nlohmann/json.hpp>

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

}  // namespace hostsim
