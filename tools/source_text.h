// Reading the disk's readable sources: their lines, numbers and blanks, and their characters,
// written as Unicode, as the code page 437 bytes that show them on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

struct source_line {
    int number = 0; // 1-based
    std::string_view text;
};

// The lines of a source, without a UTF-8 byte-order mark at its start and without the CR of a
// CR LF line end.
std::vector<source_line> split_source_lines(std::string_view source);

// Decodes the UTF-8 character at `at` with the kit's strict decoder and moves past it; false
// for a malformed, overlong, surrogate or truncated sequence.
bool decode_source_character(std::string_view text, std::size_t& at, char32_t& c);

// The byte 3-255 whose code page 437 glyph is c. Bytes 1 and 2 are text codes, not characters,
// and a blank is byte 32, not the NUL that also shows as one.
bool screen_byte_for(char32_t c, std::uint8_t& byte);

// "U+0009" and the like, for refusals.
std::string code_point_name(char32_t c);

// A decimal number of at most six digits at `at`, not followed by a further digit.
bool read_decimal(std::string_view s, std::size_t& at, int& value);
void skip_blanks(std::string_view s, std::size_t& at);

} // namespace qv::tools
