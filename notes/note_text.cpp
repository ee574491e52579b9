/*
 * Translates characters and lines between code points or UTF-8 and the code page 437 bytes of
 * window text. Going out, bytes pass through append_text_byte, which plain_text drives over a
 * whole text while dropping escapes. Coming in, text_byte_for narrows name_byte_for,
 * append_text_char adds the fallback spellings and encode_text_line adds the column of a refusal.
 * The one shared state is a sorted lookup table, built on first need and constant afterwards.
 */
#include "notes/note_text.h"

#include "codepage/cp437.h"
#include "formats/window_data_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace qv::notes {

namespace {

using codepage::cp437_code_points;

// Code point to byte for 1-255, sorted by code point; where two bytes share a glyph (the blank
// of 0 and 32) only 1-255 count, so the blank is 32.
struct reverse_table {
    std::array<std::pair<char32_t, std::uint8_t>, 255> entries{};
    reverse_table() {
        for (std::size_t b = 1; b < 256; ++b)
            entries[b - 1] = {cp437_code_points[b], static_cast<std::uint8_t>(b)};
        std::sort(entries.begin(), entries.end());
    }
    bool find(char32_t c, std::uint8_t& byte) const {
        // The probe carries byte 0, which sorts before the stored bytes 1-255, so lower_bound
        // stops at the first entry for `c` and not past it.
        auto it = std::lower_bound(entries.begin(), entries.end(), std::pair{c, std::uint8_t{0}});
        if (it == entries.end() || it->first != c) return false;
        byte = it->second;
        return true;
    }
};

const reverse_table& reverse() {
    static const reverse_table table;
    return table;
}

} // namespace

void append_text_byte(std::string& out, std::uint8_t byte) {
    // Bytes 0 and 2 match no branch and add nothing; 0x7F is a glyph here, not the ASCII control,
    // so it takes the last branch.
    if (byte == formats::text_line_break) {
        out += '\n';
    } else if (byte >= 0x20 && byte < 0x7F) {
        out += static_cast<char>(byte);
    } else if (byte > formats::text_attribute_escape) {
        out += codepage::cp437_utf8(byte);
    }
}

bool name_byte_for(char32_t c, std::uint8_t& byte) {
    if (c >= 0x20 && c < 0x7F) {
        byte = static_cast<std::uint8_t>(c);
        return true;
    }
    return reverse().find(c, byte);
}

bool text_byte_for(char32_t c, std::uint8_t& byte) {
    // `byte` may be written even when the answer is false: a glyph of byte 1 or 2 is found and
    // then refused, so it must not be used unless the answer is true.
    return name_byte_for(c, byte) && byte > formats::text_attribute_escape;
}

void append_name_byte(std::string& out, std::uint8_t byte) {
    out += codepage::cp437_utf8(byte);
}

std::string plain_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b == formats::text_attribute_escape) {
            // An escape as the last byte has no letter; the index then passes the end and the loop
            // stops.
            ++i; // the letter
            continue;
        }
        append_text_byte(out, b);
    }
    return out;
}

namespace {

// The nearest form of the typographic characters code page 437 has not.
std::string_view transliterated(char32_t c) {
    switch (c) {
    case U'\u2018': // quotation marks, single and double, and primes
    case U'\u2019':
    case U'\u201A':
    case U'\u201B':
    case U'\u2032': return "'";
    case U'\u201C':
    case U'\u201D':
    case U'\u201E':
    case U'\u201F':
    case U'\u2033': return "\"";
    case U'\u2010': // hyphens, the figure and en dashes, the minus sign
    case U'\u2011':
    case U'\u2012':
    case U'\u2013':
    case U'\u2212': return "-";
    case U'\u2014': // the em dash and the horizontal bar
    case U'\u2015': return "--";
    case U'\u2026': return "...";
    case U'\u2007': // figure, thin, hair and narrow no-break spaces
    case U'\u2009':
    case U'\u200A':
    case U'\u202F': return " ";
    case U'\u20AC': return "EUR";
    default: return {};
    }
}

} // namespace

bool append_text_char(char32_t c, const import_options& options, std::string& out) {
    std::uint8_t byte = 0;
    if (text_byte_for(c, byte)) {
        out += static_cast<char>(byte);
        return true;
    }
    if (!options.translit) return false;
    const std::string_view near = transliterated(c);
    if (near.empty()) return false;
    // The replacements are printable ASCII, whose codes are the same in code page 437, so they go
    // in unconverted. One character may become three bytes, as the euro sign becomes "EUR".
    out += near;
    return true;
}

bool encode_text_line(std::u32string_view line, std::string& out, std::size_t& bad_column,
                      const import_options& options) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (!append_text_char(line[i], options, out)) {
            // The bytes of the characters before the refused one stay in `out`.
            bad_column = i + 1;
            return false;
        }
    }
    return true;
}

std::string describe_refused(char32_t c) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "U+%04X cannot be held in a window's text",
                  static_cast<unsigned>(c));
    return text.data();
}

} // namespace qv::notes
