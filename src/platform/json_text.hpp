// Pieces of the host's JSON text: fixed key order and no white space are the callers' part;
// numbers and strings are written here so every record formats them alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mewlin::platform {

// The shortest decimal text that reads back to the same value, always with a fraction or an
// exponent ("0.0", "1.25", "1e-7", "123456790000.0"); non-finite values are written as null.
void append_json_number(std::string& out, float value);
void append_json_number(std::string& out, double value);

// A quoted JSON string with quotes, backslashes and control characters escaped.
void append_json_string(std::string& out, std::string_view text);

}  // namespace mewlin::platform

namespace mewlin::platform {

// Whether no array or object in the JSON text lies deeper than max_depth. Reading, copying and
// writing a parsed value recurse once per level, so text nested without bound must be refused
// before it is parsed. Brackets inside strings do not count; the text need not be valid JSON.
bool json_depth_at_most(std::string_view text, std::size_t max_depth);

}  // namespace mewlin::platform
