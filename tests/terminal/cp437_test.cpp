/*
 * Checks the code page 437 tables and the UTF-8 encoder against each other and against literals
 * written here. Sample bytes are compared with known glyphs, then all 256 encodings are read back
 * by a local decoder and matched with the code point table. The reverse lookup, the encoder at the
 * limits of each sequence length and the ASCII replacements for line drawing have a test each. The
 * tests share no state and can run in any order.
 */
#include "codepage/cp437.h"
#include "codepage/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace qv::codepage;

namespace {

// Reads one UTF-8 character back, independently of the encoder under test.
char32_t decode_utf8(std::string_view s) {
    // Without the cast, a byte from 0x80 up would be negative where char is signed and would pass
    // for ASCII.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.size() == 1 && b(0) < 0x80) return b(0);
    if (s.size() == 2 && (b(0) & 0xE0) == 0xC0) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    // The lead byte gives the top four bits and each following byte six more: E2 98 BA is 0x2000 |
    // 0x600 | 0x3A = 0x263A.
    if (s.size() == 3 && (b(0) & 0xF0) == 0xE0)
        return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    if (s.size() == 4 && (b(0) & 0xF8) == 0xF0)
        return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    // Lies above 0x10FFFF, the last code point, so a length that does not fit its lead byte can
    // match no table entry.
    return 0xFFFFFFFF;
}

struct glyph_case {
    std::uint8_t byte;
    char32_t code_point;
    std::string_view utf8;
};

TEST(Cp437, KnownGlyphs) {
    const glyph_case cases[] = {
        {0x00, 0x0020, " "},      // NUL shows as a blank
        {0x01, 0x263A, "\u263A"}, // the control codes have glyphs
        {0x07, 0x2022, "\u2022"}, {0x1B, 0x2190, "\u2190"}, {0x41, 0x0041, "A"},
        {0x7F, 0x2302, "\u2302"}, {0x82, 0x00E9, "\u00E9"}, {0x9C, 0x00A3, "\u00A3"},
        {0xB0, 0x2591, "\u2591"}, {0xC4, 0x2500, "\u2500"}, {0xC9, 0x2554, "\u2554"},
        {0xCD, 0x2550, "\u2550"}, {0xDB, 0x2588, "\u2588"}, {0xE1, 0x00DF, "\u00DF"},
        {0xFE, 0x25A0, "\u25A0"}, {0xFF, 0x00A0, "\u00A0"},
    };
    for (const glyph_case& c : cases) {
        // As an int the byte is printed as a number; a uint8_t would come out as a raw character.
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(cp437_code_points[c.byte], c.code_point);
        EXPECT_EQ(cp437_utf8(c.byte), c.utf8);
    }
}

TEST(Cp437, EveryGlyphEncodesItsCodePoint) {
    // The counter is an int because a uint8_t wraps from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(decode_utf8(cp437_utf8(static_cast<std::uint8_t>(b))), cp437_code_points[b]);
    }
}

TEST(Cp437, UpperHalfIsFoundBackFromItsCodePoint) {
    for (int b = 0x80; b < 256; ++b) {
        // Starts at 0, outside the upper half, so a lookup that leaves it unset cannot match.
        std::uint8_t found = 0;
        ASSERT_TRUE(cp437_byte_for_code_point(cp437_code_points[b], found)) << b;
        EXPECT_EQ(found, b);
    }
    std::uint8_t found = 0;
    EXPECT_FALSE(cp437_byte_for_code_point(0x20AC, found)); // the euro sign is not in the set
    EXPECT_FALSE(cp437_byte_for_code_point('A', found));    // ASCII is typed as itself
}

TEST(Cp437, AppendUtf8CoversAllLengths) {
    // The last code point of each length stands beside the first of the next, as 0x7FF in two
    // bytes and 0x800 in three.
    const std::pair<char32_t, std::string_view> cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    // One string takes all the encodings, which also shows that appending keeps what is already
    // there.
    std::string all;
    std::string expected;
    for (const auto& [cp, utf8] : cases) {
        append_utf8(all, cp);
        expected += utf8;
    }
    EXPECT_EQ(all, expected);
}

// Without the line-drawing set, frames and shades come in ASCII: every frame byte of code page
// 437 as '+', '-' or '|', every shade as ':' and the full block as '#'.
TEST(Cp437, LineDrawingHasAnAsciiStandIn) {
    struct stand_in {
        std::uint8_t byte;
        char ascii;
    };
    const stand_in cases[] = {
        {0xC9, '+'}, {0xBB, '+'}, {0xC8, '+'}, {0xBC, '+'}, {0xDA, '+'}, {0xD9, '+'}, {0xC5, '+'},
        {0xCE, '+'}, {0xC3, '+'}, {0xB4, '+'}, {0xC2, '+'}, {0xC1, '+'}, {0xCD, '-'}, {0xC4, '-'},
        {0xBA, '|'}, {0xB3, '|'}, {0xB0, ':'}, {0xB1, ':'}, {0xB2, ':'}, {0xDB, '#'},
    };
    for (const stand_in& c : cases)
        EXPECT_EQ(line_drawing_ascii(cp437_line_drawing(c.byte)), c.ascii) << int(c.byte);
    // For both functions 0 means that the character has no part in line drawing.
    EXPECT_EQ(line_drawing_ascii('A'), 0);
    EXPECT_EQ(cp437_line_drawing('A'), 0);
}

} // namespace
