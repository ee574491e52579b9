// The one UTF-8 decoder: every well-formed length, and each kind of ill-formed input refused
// with the number of bytes to drop.
#include "codepage/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace qv::codepage;

namespace {

struct decode_case {
    const char* name;
    std::string_view bytes;
    utf8_status status;
    char32_t code_point; // for ok
    std::size_t length;
};

constexpr decode_case decode_cases[] = {
    // Well-formed, at the edges of each length and of the ranges cut out of them.
    {"NUL", {"\0", 1}, utf8_status::ok, 0x00, 1},
    {"ASCII", "A", utf8_status::ok, 0x41, 1},
    {"last one-byte", "\x7F", utf8_status::ok, 0x7F, 1},
    {"first two-byte", "\xC2\x80", utf8_status::ok, 0x80, 2},
    {"e acute", "\xC3\xA9", utf8_status::ok, 0xE9, 2},
    {"last two-byte", "\xDF\xBF", utf8_status::ok, 0x7FF, 2},
    {"first three-byte", "\xE0\xA0\x80", utf8_status::ok, 0x800, 3},
    {"light shade", "\xE2\x96\x91", utf8_status::ok, 0x2591, 3},
    {"last before the surrogates", "\xED\x9F\xBF", utf8_status::ok, 0xD7FF, 3},
    {"first after the surrogates", "\xEE\x80\x80", utf8_status::ok, 0xE000, 3},
    {"last three-byte", "\xEF\xBF\xBF", utf8_status::ok, 0xFFFF, 3},
    {"first four-byte", "\xF0\x90\x80\x80", utf8_status::ok, 0x10000, 4},
    {"four-byte from F3", "\xF3\xA0\x80\x81", utf8_status::ok, 0xE0001, 4},
    {"last code point", "\xF4\x8F\xBF\xBF", utf8_status::ok, 0x10FFFF, 4},
    {"only the first character", "\xC3\xA9z", utf8_status::ok, 0xE9, 2},

    // Stray continuation bytes and bytes that start nothing.
    {"stray continuation 80", "\x80", utf8_status::invalid, 0, 1},
    {"stray continuation BF", "\xBF\x41", utf8_status::invalid, 0, 1},
    {"F5 starts nothing", "\xF5\x80\x80\x80", utf8_status::invalid, 0, 1},
    {"FE starts nothing", "\xFE", utf8_status::invalid, 0, 1},
    {"FF starts nothing", "\xFF", utf8_status::invalid, 0, 1},

    // Overlong forms: a longer form of a code point that has a shorter one.
    {"overlong NUL in two", "\xC0\x80", utf8_status::invalid, 0, 1},
    {"overlong slash in two", "\xC0\xAF", utf8_status::invalid, 0, 1},
    {"overlong 7F in two", "\xC1\xBF", utf8_status::invalid, 0, 1},
    {"overlong NUL in three", "\xE0\x80\x80", utf8_status::invalid, 0, 1},
    {"overlong 7FF in three", "\xE0\x9F\xBF", utf8_status::invalid, 0, 1},
    {"overlong C-cedilla in three", "\xE0\x83\x87", utf8_status::invalid, 0, 1},
    {"overlong NUL in four", "\xF0\x80\x80\x80", utf8_status::invalid, 0, 1},
    {"overlong FFFF in four", "\xF0\x8F\xBF\xBF", utf8_status::invalid, 0, 1},

    // Surrogates, which are no characters in UTF-8.
    {"first surrogate", "\xED\xA0\x80", utf8_status::invalid, 0, 1},
    {"last high surrogate", "\xED\xAF\xBF", utf8_status::invalid, 0, 1},
    {"first low surrogate", "\xED\xB0\x80", utf8_status::invalid, 0, 1},
    {"last surrogate", "\xED\xBF\xBF", utf8_status::invalid, 0, 1},

    // Beyond U+10FFFF.
    {"110000", "\xF4\x90\x80\x80", utf8_status::invalid, 0, 1},
    {"1FFFFF", "\xF7\xBF\xBF\xBF", utf8_status::invalid, 0, 1},

    // A continuation missing in the middle: the good start is dropped, what follows is kept.
    {"two-byte without its continuation", "\xC3(", utf8_status::invalid, 0, 1},
    {"three-byte broken at its third byte", "\xE2\x96(", utf8_status::invalid, 0, 2},
    {"four-byte broken at its fourth byte", "\xF0\x9F\x98\x41", utf8_status::invalid, 0, 3},
    {"lead after a lead", "\xE2\xC3\xA9", utf8_status::invalid, 0, 1},

    // Truncated: a good start at the end of the bytes.
    {"two-byte cut", "\xC3", utf8_status::truncated, 0, 1},
    {"three-byte cut after one", "\xE2", utf8_status::truncated, 0, 1},
    {"three-byte cut after two", "\xE2\x96", utf8_status::truncated, 0, 2},
    {"four-byte cut after three", "\xF0\x9F\x98", utf8_status::truncated, 0, 3},
    {"cut E0 that can still be well-formed", "\xE0\xA0", utf8_status::truncated, 0, 2},
};

TEST(Utf8, DecodesWellFormedAndRefusesEachIllFormedKind) {
    for (const decode_case& c : decode_cases) {
        SCOPED_TRACE(c.name);
        const utf8_char got = decode_utf8(c.bytes);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.length, c.length);
        if (c.status == utf8_status::ok) {
            EXPECT_EQ(got.code_point, c.code_point);
        }
    }
}

// Every scalar value round-trips through the encoder and decoder, and no surrogate's
// three-byte form is taken.
TEST(Utf8, EveryScalarValueRoundTrips) {
    for (char32_t cp = 0; cp <= max_code_point; ++cp) {
        SCOPED_TRACE(static_cast<unsigned>(cp));
        const utf8_bytes encoded = encode_utf8(cp);
        const utf8_char got = decode_utf8(encoded.view());
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            ASSERT_EQ(got.status, utf8_status::invalid);
            continue;
        }
        ASSERT_EQ(got.status, utf8_status::ok);
        ASSERT_EQ(got.code_point, cp);
        ASSERT_EQ(got.length, encoded.length);
    }
}

} // namespace
