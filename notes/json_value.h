// A small strict JSON reader for the notes importer: objects, arrays, strings (as code points,
// each with its place in the input), integers, true, false and null. Nesting is bounded, so
// that no input can run the reader's stack out.
#pragma once

#include "notes/note_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::notes {

enum class json_kind { null, boolean, number, string, array, object };

struct json_value {
    json_kind kind = json_kind::null;
    std::size_t at = 0; // offset of the value's first byte in the input
    bool boolean = false;
    std::int64_t number = 0;
    std::u32string text;
    std::vector<std::size_t> char_at; // offset of each character of `text` in the input
    std::vector<json_value> items;    // an array's values, an object's member values
    std::vector<std::string> names;   // an object's member names, one per item

    // The member of that name, or nullptr.
    const json_value* member(std::string_view name) const;
};

inline constexpr std::size_t json_deepest = 32;
// The notes of a full store have fewer values than this: a window is at least four bytes of
// window data and six values (itself, width, height, flags, text, escapes), an escape two bytes
// and three values (itself, at, letter), one and a half values a byte either way, and the
// header's members are a few dozen. No input makes the reader build more.
inline constexpr std::size_t json_most_values = 71680 * 3 / 2 + 64;

bool parse_json(std::string_view input, json_value& value, input_error& error);

// Line and column (from 1, the column in characters) of an offset of the input.
input_error error_at(std::string_view input, std::size_t offset, std::string message);

// Appends `text` (UTF-8) as a JSON string with its quotes.
void append_json_string(std::string& out, std::string_view text);

} // namespace qv::notes
