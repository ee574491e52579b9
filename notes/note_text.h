// Window text and settings names between code page 437 bytes and UTF-8, and the positions of
// what the importers refuse. Byte 1 of a window text is a line break ("\n" in UTF-8), byte 2
// opens an attribute escape, 3-255 are the screen's glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::notes {

// Where an input is refused: line and column counted from 1, the column in characters.
struct input_error {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string message;
};

// How the importers take characters: with `translit`, typographic characters that code page
// 437 has not (curly quotes, dashes, the ellipsis, narrow and thin spaces, the euro sign) become
// their nearest form in it or in ASCII instead of being refused.
struct import_options {
    bool translit = false;
};

// UTF-8 of a text byte: "\n" for the line break, the glyph of 3-255; nothing for 0 and 2.
void append_text_byte(std::string& out, std::uint8_t byte);
// The window-text byte (3-255) of a character; false for a character code page 437 has not,
// for the control characters, and for the glyphs of 0-2 (NUL, line break, escape).
bool text_byte_for(char32_t c, std::uint8_t& byte);
// A settings name holds any byte 1-255, shown as its glyph.
void append_name_byte(std::string& out, std::uint8_t byte);
bool name_byte_for(char32_t c, std::uint8_t& byte);

// The text with its attribute escapes (2 and the byte after it) left out.
std::string plain_text(std::string_view text);

// A line of characters as window-text bytes appended to `out`; false with the column (from 1)
// of the first character that window text cannot hold.
bool encode_text_line(std::u32string_view line, std::string& out, std::size_t& bad_column,
                      const import_options& options = {});

// The window-text bytes of a character appended to `out`, transliterated when asked; false for
// a character that window text cannot hold.
bool append_text_char(char32_t c, const import_options& options, std::string& out);

// The refusal of character `c`, for messages.
std::string describe_refused(char32_t c);

} // namespace qv::notes
