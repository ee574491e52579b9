/*
 * Queues keystrokes, runs the numeric prompt on them and compares its result, the value it leaves
 * and whether it sounded with a table row. Each case starts from a reset installer, and the keys
 * are queued before the call, because the prompt takes its input from that keyboard queue. A
 * second, independent test checks how trailing blanks are cut from a string.
 */
#include "installer_fixture.h"

#include "platform/bios_keyboard.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/status_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::screen;
using namespace qv::test;

namespace {

// BIOS key words: the scan code in the high byte, the character in the low byte. Left has no
// character, so its low byte is 0.
constexpr std::uint16_t enter = 0x1C0D;
constexpr std::uint16_t esc = 0x011B;
constexpr std::uint16_t backspace = 0x0E08;
constexpr std::uint16_t left = 0x4B00;

// A typed character without a scan code. The cast keeps a negative char from spreading its sign
// into the high byte.
std::uint16_t k(char c) {
    return static_cast<std::uint8_t>(c);
}

struct number_case {
    const char* name;
    std::uint16_t value, low, high;
    // A key handed to the prompt ahead of the queued ones, as a plain character: 13 is Enter, 0
    // means none.
    std::uint8_t first_key;
    std::vector<std::uint16_t> keys;
    int result;
    std::uint16_t value_after;
    bool sounds;
};

// The 16-bit limit decides the long entries: 6553 followed by 6 would be 65536, so that digit is
// dropped, while 6553 followed by 5 still fits. Leading zeros count towards the length, so 0000012
// ends as 1, with a tone for the seventh key.
const number_case number_cases[] = {
    {"Enter keeps 7", 7, 1, 16, 0, {enter}, 1, 7, false},
    {"20 clamps to 16", 7, 1, 16, 0, {k('2'), k('0'), enter}, 1, 16, false},
    {"0 clamps to 1", 7, 1, 16, 0, {k('0'), enter}, 1, 1, false},
    {"Esc keeps 7", 7, 1, 16, 0, {esc}, 0, 7, false},
    {"typed then Esc keeps 7", 7, 1, 16, 0, {k('1'), k('2'), esc}, 0, 7, false},
    {"65536 drops the 6 silently",
     0,
     0,
     65535,
     0,
     {k('6'), k('5'), k('5'), k('3'), k('6'), enter},
     1,
     6553,
     false},
    {"65535 fits",
     0,
     0,
     65535,
     0,
     {k('6'), k('5'), k('5'), k('3'), k('5'), enter},
     1,
     65535,
     false},
    {"6554 takes no fifth digit",
     0,
     0,
     65535,
     0,
     {k('6'), k('5'), k('5'), k('4'), k('0'), enter},
     1,
     6554,
     false},
    {"a seventh digit sounds",
     0,
     0,
     65535,
     0,
     {k('0'), k('0'), k('0'), k('0'), k('0'), k('1'), k('2'), enter},
     1,
     1,
     true},
    {"Backspace with nothing typed is silent", 7, 1, 16, 0, {backspace, enter}, 1, 7, false},
    {"Backspace and Left take digits back",
     7,
     1,
     16,
     0,
     {k('1'), k('9'), backspace, left, k('5'), enter},
     1,
     5,
     false},
    {"deleting every digit keeps the value", 7, 1, 16, 0, {k('3'), backspace, enter}, 1, 7, false},
    {"a letter sounds", 7, 1, 16, 0, {k('a'), enter}, 1, 7, true},
    {"first key counts once", 7, 1, 16, '1', {k('2'), enter}, 1, 12, false},
    {"Enter as first key", 9, 1, 16, 13, {}, 1, 9, false},
    {"value above the bounds is clamped on Enter", 40, 1, 16, 0, {enter}, 1, 16, false},
};

struct PromptNumber : ::testing::TestWithParam<number_case> {};

TEST_P(PromptNumber, KeysGiveTheValue) {
    const number_case& c = GetParam();
    reset_installer();
    trace_capture trace;
    for (std::uint16_t key : c.keys) ASSERT_TRUE(keyboard_push(key));
    std::uint16_t value = c.value;

    EXPECT_EQ(prompt_number(&value, c.first_key, c.low, c.high), c.result);
    EXPECT_EQ(value, c.value_after);
    // The prompt must take every queued key and stop at the last one.
    EXPECT_FALSE(keyboard_has_key());
    EXPECT_EQ(trace.lines_starting("tone").empty(), !c.sounds);
    // The title is back and the status line is free again.
    EXPECT_EQ(row_text(status_row, 1, static_cast<int>(std::strlen(installer_title))),
              installer_title);
    EXPECT_FALSE(prompts.status_line_busy);
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptNumber, ::testing::ValuesIn(number_cases),
                         [](const auto& info) {
                             std::string name;
                             // Test names allow no blanks or punctuation, so "20 clamps to 16"
                             // becomes 20clampsto16; the names must still differ after that.
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

TEST(TrimTrailingSpaces, RemovesOnlyTrailingBlanks) {
    struct trim_case {
        const char* text;
        const char* expected;
    };
    // Only blanks count: in the last case one blank goes and the tab before it stops the trimming.
    const trim_case cases[] = {
        {"AB  ", "AB"}, {"A B", "A B"}, {"   ", ""}, {"", ""}, {" A\t ", " A\t"},
    };
    for (const auto& c : cases) {
        char buffer[16];
        std::strcpy(buffer, c.text);
        trim_trailing_spaces(buffer);
        EXPECT_STREQ(buffer, c.expected) << '"' << c.text << '"';
    }
}

} // namespace
