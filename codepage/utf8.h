// UTF-8 for every program and tool of the kit: one strict decoder and the encoder. Whatever
// reads outside text (key scripts, terminal input, message sources) decodes it here, so that a
// byte sequence is accepted or refused the same way everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::codepage {

inline constexpr char32_t max_code_point = 0x10FFFF;

enum class utf8_status {
    ok,        // a whole, well-formed character
    truncated, // the bytes end inside a character that the next bytes may still complete
    invalid,   // the first bytes are no character: a stray continuation byte, a byte that never
               // starts one, an overlong form, a surrogate, or a code point above U+10FFFF
};

struct utf8_char {
    utf8_status status = utf8_status::invalid;
    char32_t code_point = 0;
    // ok: the character's bytes. invalid: the bytes to drop before decoding again, at least one
    // and never the start of a following character. truncated: all of the bytes.
    std::size_t length = 0;
};

// Decodes the character at the start of `bytes` (which must not be empty). Only the shortest
// form of a scalar value is accepted, as well-formed UTF-8 requires; a refused sequence drops
// its longest well-formed start, so a good character right after a bad byte is not lost.
utf8_char decode_utf8(std::string_view bytes);

struct utf8_bytes {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
    std::string_view view() const { return {bytes.data(), length}; }
};

// The UTF-8 form of a code point (at most U+10FFFF); constexpr so that tables of glyphs can
// be encoded when the program is compiled.
constexpr utf8_bytes encode_utf8(char32_t c) {
    utf8_bytes g;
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

// Appends the UTF-8 encoding of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

} // namespace qv::codepage
