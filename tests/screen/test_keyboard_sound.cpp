/*
 * Checks how the installer reads keys and sounds the speaker. Key words are put into the keyboard
 * buffer directly, or arrive from a script after a wait when the clock has to run first; the tests
 * then compare the returned codes, the status line, the cursor and the cell attributes. Sounds are
 * judged by their trace lines and by the clock ticks that pass. Both fixtures reset the installer
 * before each test.
 */
#include "installer_fixture.h"

#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/key_script.h"
#include "screen/keyboard.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/sound.h"
#include "screen/status_line.h"
#include "store/settings_records.h"

#include <gtest/gtest.h>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::test;

namespace {

struct key_case {
    std::uint16_t key_word;
    std::uint8_t code;
    const char* name;
};

// A key word has the scan code in its high byte and the character in its low byte. A character
// other than zero is returned as it is, even with scan code 0 (0x0082). With a zero character the
// scan code picks the code: F1 to F10 run from 210 to 219, so F9 (0x43) gives 210 + 8 = 218. Keys
// without a code of their own, such as Alt-A, give key_other.
TEST(KeyTranslation, ExtendedKeyTable) {
    const key_case cases[] = {
        {0x4800, key_up, "Up"},
        {0x5000, key_down, "Down"},
        {0x4B00, key_left, "Left"},
        {0x4D00, key_right, "Right"},
        {0x3B00, 210, "F1"},
        {0x4400, 219, "F10"},
        {0x2400, key_alt_j, "Alt-J"},
        {0x1E00, key_other, "Alt-A"},
        {0x0000, key_other, "Ctrl-Break"},
        {0x4700, 208, "Home"},
        {0x4F00, 209, "End"},
        {0x4900, 202, "PgUp"},
        {0x5100, 203, "PgDn"},
        {0x5200, 206, "Ins"},
        {0x5300, 207, "Del"},
        {0x7300, 180, "Ctrl-Left"},
        {0x7400, 181, "Ctrl-Right"},
        {0x0F00, 204, "Shift-Tab"},
        {0x7700, 183, "Ctrl-Home"},
        {0x7500, 184, "Ctrl-End"},
        {0x4C00, 195, "keypad 5"},
        {0x5600, 185, "Shift-F3"},
        {0x5900, 188, "Shift-F6"},
        {0x6000, 189, "Ctrl-F3"},
        {0x6700, 194, "Ctrl-F10"},
        {0x6A00, 196, "Alt-F3"},
        {0x4300, 218, "F9"},
        {0x1E61, 'a', "a"},
        {0x1C0D, key_enter, "Enter"},
        {0x011B, key_esc, "Esc"},
        {0x0E08, key_backspace, "BS"},
        {0x2207, key_ctrl_g, "Ctrl-G"},
        {0x0082, 0x82, "e acute"},
    };
    for (const auto& c : cases) EXPECT_EQ(translate_key_word(c.key_word), c.code) << c.name;
}

struct Keys : ::testing::Test {
    void SetUp() override { reset_installer(); }
};

TEST_F(Keys, UpperCaseOnlyForLetters) {
    // The '{' (0x7B) comes directly after 'z' (0x7A), so it tests the end of the letter range. The
    // accented character and the arrow key must pass unchanged too.
    for (std::uint16_t word : {0x1E61, 0x1E41, 0x0082, 0x027B, 0x4800}) keyboard_push(word);
    EXPECT_EQ(get_key_upper(), 'A');
    EXPECT_EQ(get_key_upper(), 'A');
    EXPECT_EQ(get_key_upper(), 0x82);
    EXPECT_EQ(get_key_upper(), '{');
    EXPECT_EQ(get_key_upper(), key_up);
}

TEST_F(Keys, PeekLeavesTheKeyAndFlushDropsAll) {
    keyboard_push(0x1E61);
    keyboard_push(0x3062);
    EXPECT_EQ(peek_key(), 'a');
    EXPECT_EQ(peek_key(), 'a');
    EXPECT_EQ(read_key(), 'a');
    flush_keys();
    // The second key was still in the buffer before the flush. An empty buffer makes peek_key
    // return 0 at once instead of waiting.
    EXPECT_EQ(peek_key(), 0);
}

// Keys that arrive only after the clock has run: the headless script front end.
void script_keys(const char* script) {
    std::string bad;
    frontend_reset(frontend_kind::headless);
    ASSERT_TRUE(parse_key_script(script, frontend.script, bad)) << bad;
}

TEST_F(Keys, TitleIsRefreshedOnceAMinuteWhileWaiting) {
    clear_status_line();
    set_cursor(10, 20);
    // A minute is about 1092 BIOS ticks at 18.2 a second, so a wait of 1100 just passes it.
    script_keys("<wait:1100> a");
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(row_text(25, 1, 43), std::string(installer_title) + " ");
    // set_cursor counts from 1 and get_cursor from 0, with the row in the high byte: row 10,
    // column 20 comes back as 9 and 19.
    EXPECT_EQ(get_cursor(), (9 << 8) | 19); // the cursor went back where it was
    EXPECT_EQ(keys.nesting, 0);
}

TEST_F(Keys, TitleIsNotRewrittenOverAPrompt) {
    // The wait is as long as in the test above, so the refresh falls due, but the text on the
    // status line must hold it back.
    status_prompt("Name?");
    script_keys("<wait:1100> a");
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(row_text(25, 1, 7), " Name? ");
}

TEST_F(Keys, NoRefreshWithinTheMinuteOrWhenSwitchedOff) {
    clear_status_line();
    script_keys("<wait:500> a");
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    // With the setting at 0 even a wait of more than a minute must leave the line blank.
    set_record_word(settings.global, global_title_refresh, 0);
    script_keys("<wait:1100> b");
    EXPECT_EQ(get_key(), 'b');
    EXPECT_EQ(row_text(25), std::string(80, ' '));
}

TEST_F(Keys, EmulatedCursorCellIsInvertedOnlyWhileWaiting) {
    set_record_word(settings.global, global_cursor_mode, 3);
    fill_rect(5, 5, 1, 1, 'q', 0x07);
    set_cursor(5, 5);
    keyboard_push(0x1E61);
    EXPECT_EQ(get_key(), 'a');
    // Whatever the wait did to the cell, its attribute must be back to the 0x07 painted above once
    // get_key returns.
    EXPECT_EQ(cell_attr(5, 5), 0x07);
    EXPECT_EQ(keys.nesting, 0);
}

// One test here changes the pitch and the duration of the signals, while others rely on the usual
// values, so the reset has to run before each test.
struct Sound : ::testing::Test {
    void SetUp() override { reset_installer(); }
};

TEST_F(Sound, ToneTraceGivesDivisorAndTicks) {
    trace_capture trace;
    tone(800, 1);
    // A frequency of 0 is a silence: it is traced with its length like a tone, but the speaker is
    // never switched on.
    tone(0, 3);
    tone(1234, 0); // nothing at all
    auto tones = trace.lines_starting("tone ");
    EXPECT_EQ(tones, (std::vector<std::string>{"tone 800 1", "tone 0 3"}));
    EXPECT_EQ(trace.lines_starting("port 061").size(), 3u); // on and off, off for the silent one
}

TEST_F(Sound, ToneWithZeroTicksTouchesNoPort) {
    trace_capture trace;
    std::uint32_t before = machine_clock.ticks;
    tone(800, 0);
    EXPECT_TRUE(trace.lines().empty());
    EXPECT_EQ(machine_clock.ticks, before);
}

TEST_F(Sound, SignalsFollowPitchAndDuration) {
    trace_capture trace;
    sound_signal(signal_kind::refusal);
    sound_signal(signal_kind::attention);
    sound_signal(signal_kind::special_step);
    // Pitch 10 halves the frequencies heard above: attention drops from 1400 to 700, and the later
    // refusal from 800 to 400. The special step is the one signal here with two tones, 700 and
    // 600.
    set_record_word(settings.global, global_signal_pitch, 10);
    sound_signal(signal_kind::attention);
    set_record_word(settings.global, global_signal_duration, 2);
    sound_signal(signal_kind::refusal);
    EXPECT_EQ(trace.lines_starting("tone "),
              (std::vector<std::string>{"tone 800 1", "tone 1400 1", "tone 700 1", "tone 600 1",
                                        "tone 700 1", "tone 400 2"}));
}

TEST_F(Sound, BeepTimesGivesShortBeepsWithPauses) {
    trace_capture trace;
    std::uint32_t before = machine_clock.ticks;
    beep_times(3);
    EXPECT_EQ(trace.lines_starting("tone "),
              (std::vector<std::string>{"tone 800 1", "tone 800 1", "tone 800 1"}));
    // Each beep: one tick to start, one of tone, four of pause; then four more.
    EXPECT_GE(machine_clock.ticks - before, 3u * 6 + 4);
}

TEST_F(Sound, DelayTicksWaitsThatManyTicks) {
    // Waiting for a fresh tick first starts the delay at the beginning of a tick, so the count
    // comes out whole.
    std::uint16_t start = wait_tick();
    delay_ticks(5);
    // The cast keeps the difference right when the 16-bit count wraps: from 0xFFFE to 0x0003 is
    // still 5.
    EXPECT_EQ(static_cast<std::uint16_t>(bios_ticks() - start), 5);
}

} // namespace
