/*
 * Turns a code page 437 byte into what a terminal can show: its UTF-8 glyph, a VT100 line-drawing
 * letter or one ASCII character, and finds the byte for a code point. The byte lookups read tables
 * fixed at compile time, so they need no set-up and share no changing state. A line-drawing letter
 * has its own step down to ASCII.
 */
#include "codepage/cp437.h"

#include "codepage/utf8.h"

namespace qv::codepage {

namespace {

// Encoded once at compile time: the screen writer asks for a glyph per changed cell.
constexpr std::array<utf8_bytes, 256> make_glyphs() {
    std::array<utf8_bytes, 256> glyphs{};
    for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = encode_utf8(cp437_code_points[i]);
    return glyphs;
}

constexpr std::array<utf8_bytes, 256> glyphs = make_glyphs();

struct line_drawing_group {
    char vt100;
    std::string_view bytes;
};

// The VT100 set has single lines only, so single, double and mixed strokes share a letter: B3h and
// BAh both give 'x'.
constexpr std::array<line_drawing_group, 13> line_drawing_groups = {{
    {'x', "\xB3\xBA"},
    {'q', "\xC4\xCD"},
    {'l', "\xDA\xC9\xD5\xD6"},
    {'k', "\xBF\xBB\xB8\xB7"},
    {'m', "\xC0\xC8\xD4\xD3"},
    {'j', "\xD9\xBC\xBE\xBD"},
    {'t', "\xC3\xCC\xC6\xC7"},
    {'u', "\xB4\xB9\xB5\xB6"},
    {'v', "\xC1\xCA\xCF\xD0"},
    {'w', "\xC2\xCB\xD1\xD2"},
    {'n', "\xC5\xCE\xD7\xD8"},
    {'a', "\xB0\xB1\xB2"}, // the three shades: the checker board
    {'0', "\xDB"},         // the full block
}};

constexpr std::array<char, 256> make_line_drawing() {
    std::array<char, 256> table{};
    // Where char is signed, B3h without the cast would index at -77. Bytes in no group keep 0,
    // meaning no line-drawing letter.
    for (const line_drawing_group& group : line_drawing_groups)
        for (const char byte : group.bytes) table[static_cast<unsigned char>(byte)] = group.vt100;
    return table;
}

constexpr std::array<char, 256> line_drawing = make_line_drawing();

// 00h-1Fh and 80h-FFh; the rest is ASCII already (7Fh, the house, becomes '^').
constexpr std::string_view ascii_controls = " oo****.#o#mfdd*><|!PS_|^v><L-^v";
constexpr std::string_view ascii_high =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>:##|++++++|+++++"
    "++++-++++++++=+++++++++++++#####aBGpSsutFTOd8fen=+><()/~o..vn2# ";
// cp437_ascii indexes both strings unchecked, so their lengths must cover its two ranges exactly.
static_assert(ascii_controls.size() == 0x20 && ascii_high.size() == 0x80);

} // namespace

std::string_view cp437_utf8(std::uint8_t byte) {
    return glyphs[byte].view();
}

char cp437_line_drawing(std::uint8_t byte) {
    return line_drawing[byte];
}

char line_drawing_ascii(char vt100) {
    switch (vt100) {
    case 'j':
    case 'k':
    case 'l':
    case 'm':
    case 'n':
    case 't':
    case 'u':
    case 'v':
    case 'w': return '+';
    case 'q': return '-';
    case 'x': return '|';
    case 'a': return ':';
    case '0': return '#';
    default: return 0;
    }
}

char cp437_ascii(std::uint8_t byte) {
    if (byte < 0x20) return ascii_controls[byte];
    if (byte == 0x7F) return '^';
    // B3h, for example, reads entry 33h, which is '|'.
    if (byte >= 0x80) return ascii_high[byte - 0x80];
    return static_cast<char>(byte);
}

// Searches 80h-FFh only: a code point not found there, such as 'A', gives false and leaves `byte`
// as it was.
bool cp437_byte_for_code_point(char32_t code_point, std::uint8_t& byte) {
    for (std::size_t i = 0x80; i < cp437_code_points.size(); ++i) {
        if (cp437_code_points[i] == code_point) {
            byte = static_cast<std::uint8_t>(i);
            return true;
        }
    }
    return false;
}

} // namespace qv::codepage
