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

} // namespace

std::string_view cp437_utf8(std::uint8_t byte) {
    return glyphs[byte].view();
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
