#include "codepage/cp437.h"

namespace qv::codepage {

namespace {

struct utf8_glyph {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
};

constexpr utf8_glyph encode_utf8(char32_t c) {
    utf8_glyph g;
    if (c < 0x80) {
        g.bytes[0] = static_cast<char>(c);
        g.length = 1;
    } else if (c < 0x800) {
        g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        g.length = 2;
    } else if (c < 0x10000) {
        g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        g.length = 3;
    } else {
        g.bytes[0] = static_cast<char>(0xF0 | (c >> 18));
        g.bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        g.bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
        g.length = 4;
    }
    return g;
}

// Encoded once at compile time: the screen writer asks for a glyph per changed cell.
constexpr std::array<utf8_glyph, 256> make_glyphs() {
    std::array<utf8_glyph, 256> glyphs{};
    for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = encode_utf8(cp437_code_points[i]);
    return glyphs;
}

constexpr std::array<utf8_glyph, 256> glyphs = make_glyphs();

} // namespace

std::string_view cp437_utf8(std::uint8_t byte) {
    const utf8_glyph& g = glyphs[byte];
    return {g.bytes.data(), g.length};
}

void append_utf8(std::string& out, char32_t code_point) {
    const utf8_glyph g = encode_utf8(code_point);
    out.append(g.bytes.data(), g.length);
}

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
