// Status-line dialogues: text entry, the wait for Esc with its attention sweep, yes or no and
// the key prompt, driven by key scripts.
#include "installer_fixture.h"

#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/key_script.h"
#include "screen/keyboard.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/status_line.h"
#include "store/settings_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::test;

namespace {

// Tones are compared as whole trace lines and in order, so a missing, extra or misplaced tone
// fails a case. This one sounds for each key that a prompt refuses.
const std::string refusal = "tone 800 1";
const std::string attention = "tone 1400 1";
// Ctrl-G sounds this pair, low before high, as soon as it is pressed, even when the key after it
// is then refused.
const std::string ctrl_g_low = "tone 700 1";
const std::string ctrl_g_high = "tone 600 1";

struct Prompts : ::testing::Test {
    // As a member the catcher is in place before SetUp and stays until the test is over. A script
    // that runs dry then surfaces as program_ended, which tests use to stop a prompt halfway and
    // look at the screen.
    catch_program_end catcher{program_end_hook};
    void SetUp() override { reset_installer(); }

    // Keys as the headless front end delivers them; a read past the end ends the "program".
    static void script_keys(const std::string& script) {
        std::string bad;
        frontend_reset(frontend_kind::headless);
        // A script that does not parse fails with the offending part as its message. ASSERT
        // returns only from this function, which must be void for that; the calling test goes on
        // with the failure recorded.
        ASSERT_TRUE(parse_key_script(script, frontend.script, bad)) << bad;
    }
};

// The old text, the limit passed to the prompt and the keys typed, then the expected return value
// (1 confirmed, 0 left with Esc), the text afterwards and the tones.
struct text_case {
    const char* name;
    const char* before;
    std::size_t max_length;
    std::string keys;
    int result;
    std::string after;
    std::vector<std::string> tones;
};

// The longest text an entry takes, even where the caller allows 40.
const std::string thirty(30, 'k');

// This table copies the strings above when the program starts, and objects of one file are built
// in the order they stand in, so it must stay below them. In a key script blanks only separate
// keys: "A B" types AB, and a typed blank is written <Space>.
const text_case text_cases[] = {
    {"typed text replaces the old", "OLD", 40, "\"new\" <Enter>", 1, "new", {}},
    {"trailing blanks are dropped", "OLD", 40, "A B <Space> <Space> <Enter>", 1, "AB", {}},
    {"Enter alone keeps the old text without its trailing blanks",
     "C:\\PX\\  ",
     40,
     "<Enter>",
     1,
     "C:\\PX\\",
     {}},
    {"Tab confirms like Enter", "OLD", 40, "x <Tab>", 1, "x", {}},
    {"Esc leaves the text", "OLD", 40, "a b <Esc>", 0, "OLD", {}},
    {"thirty characters at most, the 31st refused",
     "",
     40,
     "\"" + std::string(31, 'k') + "\" <Enter>",
     1,
     thirty,
     {refusal}},
    {"a smaller maximum holds", "", 5, "\"abcdef\" <Enter>", 1, "abcde", {refusal}},
    {"Backspace with nothing typed does nothing", "OLD", 40, "<BS> a <Enter>", 1, "a", {}},
    {"Backspace and Left take characters back",
     "OLD",
     40,
     "a b <BS> c <Left> d <Enter>",
     1,
     "ad",
     {}},
    {"everything taken back keeps the old text", "OLD", 40, "a <BS> <Enter>", 1, "OLD", {}},
    {"Ctrl-G then Esc enters the Esc character",
     "OLD",
     40,
     "<C-G> <Esc> <Enter>",
     1,
     "\x1B",
     {ctrl_g_low, ctrl_g_high}},
    {"Ctrl-G then Enter enters a carriage return",
     "",
     40,
     "a <C-G> <Enter> b <Enter>",
     1,
     "a\rb",
     {ctrl_g_low, ctrl_g_high}},
    {"Ctrl-G then Tab enters a tab",
     "",
     40,
     "<C-G> <Tab> <Tab>",
     1,
     "\t",
     {ctrl_g_low, ctrl_g_high}},
    {"a control key typed directly is refused",
     "",
     40,
     "<C-a> <C-G> <C-a> <Enter>",
     1,
     "\x01",
     {refusal, ctrl_g_low, ctrl_g_high}},
    {"cursor and function keys are refused",
     "OLD",
     40,
     "a <Right> <F1> <Home> <Alt-A> <Enter>",
     1,
     "a",
     {refusal, refusal, refusal, refusal}},
    {"Ctrl-G does not let a cursor key in",
     "OLD",
     40,
     "<C-G> <Down> <Enter>",
     1,
     "OLD",
     {ctrl_g_low, ctrl_g_high, refusal}},
    {"letters of other languages are characters",
     "",
     40,
     "\"é\" \"ß\" \"Ñ\" <Enter>",
     1,
     "\x82\xE1\xA5",
     {}},
    {"Ctrl-G at the limit still refuses the character",
     "",
     2,
     "a b <C-G> c <Enter>",
     1,
     "ab",
     {ctrl_g_low, ctrl_g_high, refusal}},
};

TEST_F(Prompts, TextEntry) {
    for (const text_case& c : text_cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not once per row, so each row resets the installer itself. The
        // trace starts after that and holds only the tones of its own row.
        reset_installer();
        trace_capture trace;
        script_keys(c.keys);
        // 64 bytes hold every old text of the table and the largest limit of 40, each with its
        // terminating zero.
        std::array<char, 64> text{};
        std::strcpy(text.data(), c.before);
        EXPECT_EQ(prompt_text(text.data(), c.max_length), c.result);
        EXPECT_EQ(std::string(text.data()), c.after);
        EXPECT_EQ(trace.lines_starting("tone"), c.tones);
        // The title is back and the status line free.
        EXPECT_EQ(row_text(status_row, 1, static_cast<int>(std::strlen(installer_title))),
                  installer_title);
        EXPECT_FALSE(prompts.status_line_busy);
    }
}

// A run whose keys stop in the middle of the entry: the status line as the user sees it.
TEST_F(Prompts, TextEntryShowsTheOldTextAndEchoesWhatIsTyped) {
    // The c is taken back, Ctrl-G lets Esc and Enter in as characters, and after d the script is
    // empty, so the entry is cut off before anything confirms it.
    script_keys("a b c <BS> <C-G> <Esc> <C-G> <Enter> d");
    char text[31] = "C:\\PX\\";
    EXPECT_THROW(prompt_text(text, 30), program_ended);
    //            ( C:\PX\ ) >   a b ← ♪ d
    const std::string shown = "(C:\\PX\\) > ab\x1B\x0D"
                              "d";
    // The text starts in column 2. One column more is read, to show that a blank follows the last
    // character.
    EXPECT_EQ(row_text(status_row, 2, static_cast<int>(shown.size()) + 1), shown + " ");
    EXPECT_EQ(cell_char(status_row, 1), ' ');
    // The cursor stands after the last character, on the status line.
    EXPECT_EQ(get_cursor(), ((status_row - 1) << 8) | (1 + static_cast<int>(shown.size())));
    EXPECT_TRUE(prompts.status_line_busy);
    // Typed characters reach the caller's buffer only when the entry is confirmed.
    EXPECT_STREQ(text, "C:\\PX\\");
}

// The second argument tells whether Ctrl-G came before. It lets in control codes and 127 but no
// cursor keys: those arrive as byte codes too, and would otherwise end up in the text as
// characters.
TEST_F(Prompts, TextCharacters) {
    struct character_case {
        std::uint8_t code;
        bool plain;
        bool escaped;
    };
    const character_case cases[] = {
        {' ', true, true},      {'a', true, true},         {'~', true, true},   {127, false, true},
        {1, false, true},       {27, false, true},         {31, false, true},   {0x80, true, true},
        {175, true, true},      {176, false, false},       {179, false, false}, {180, false, false},
        {key_up, false, false}, {key_right, false, false}, {210, false, false}, {224, true, true},
        {254, true, true},      {key_other, false, false},
    };
    for (const character_case& c : cases) {
        EXPECT_EQ(is_text_character(c.code, false), c.plain) << int(c.code);
        EXPECT_EQ(is_text_character(c.code, true), c.escaped) << int(c.code);
    }
}

TEST_F(Prompts, WaitEscapeMovesAPromptThatWouldNotFitToColumnSixty) {
    struct placement_case {
        int column;      // 0-based console column at the call
        int text_column; // 0-based column the text starts in
    };
    // Column 60 is the last that is kept; 61 already moves back to 60.
    for (const placement_case& c : {placement_case{70, 60}, placement_case{61, 60},
                                    placement_case{60, 60}, placement_case{10, 10}}) {
        SCOPED_TRACE(c.column);
        reset_installer();
        // With the sweep on, its moving block would blank cells of the row that is compared below.
        set_record_word(settings.global, global_attention_sweep, 0);
        trace_capture trace;
        script_keys("q x <Esc>");
        clear_status_line(0x07);
        set_cursor(status_row, c.column + 1);
        wait_escape();
        EXPECT_EQ(row_text(status_row, c.text_column + 1, 14), "   Press <Esc>");
        EXPECT_EQ(row_text(status_row, 1, c.text_column), std::string(c.text_column, ' '));
        // One refusal each for q and x. Esc ends the wait without a tone and is consumed, so no
        // key is left over.
        EXPECT_EQ(trace.lines_starting("tone"), (std::vector<std::string>{refusal, refusal}));
        EXPECT_TRUE(prompts.status_line_busy);
        EXPECT_FALSE(keyboard_has_key());
    }
}

TEST_F(Prompts, AttentionSweepRunsABlockToTheCursorOneCellATick) {
    // A row full of x shows which cells the sweep touched, as it leaves blanks behind.
    fill_cells(status_row, 1, 80, 'x', 0x07);
    set_cursor(status_row, 11); // column 10
    const std::uint32_t before = machine_clock.ticks;
    attention_sweep();
    // From column 28 down to 11: each cell held the block for a tick and was blanked.
    EXPECT_EQ(machine_clock.ticks - before, 18u);
    // The x in column 10 is the cell under the cursor, which the block never enters. Columns 11 to
    // 28 are blank, and from column 29 on the row is as before.
    EXPECT_EQ(row_text(status_row, 1, 40),
              std::string(10, 'x') + "x" + std::string(18, ' ') + std::string(11, 'x'));
    EXPECT_EQ(get_cursor(), ((status_row - 1) << 8) | 10);
}

// The start is 18 columns right of the cursor but at most column 78, so from column 70 the block
// crosses only columns 78 to 71, one tick each.
TEST_F(Prompts, AttentionSweepStartsTwoCellsFromTheRightEdge) {
    fill_cells(status_row, 1, 80, 'x', 0x07);
    set_cursor(status_row, 71); // column 70: the block starts in column 78, not 88
    const std::uint32_t before = machine_clock.ticks;
    attention_sweep();
    EXPECT_EQ(machine_clock.ticks - before, 8u);
    EXPECT_EQ(row_text(status_row, 71, 10), "x" + std::string(8, ' ') + "x");
}

TEST_F(Prompts, AttentionSweepStopsAtAKey) {
    fill_cells(status_row, 1, 80, 'x', 0x07);
    set_cursor(status_row, 11);
    script_keys("<wait:5> a");
    const std::uint32_t before = machine_clock.ticks;
    attention_sweep();
    const std::uint32_t ticks = machine_clock.ticks - before;
    // The exact tick of the stop is left open: not before the key arrives, and sooner than the 18
    // ticks of a full sweep.
    EXPECT_GE(ticks, 5u);
    EXPECT_LT(ticks, 18u);
    // The key is left for the read that follows, no block is left standing, and the cells the
    // block did not reach keep their characters.
    EXPECT_EQ(peek_key(), 'a');
    const std::string row = row_text(status_row, 1, 40);
    EXPECT_EQ(row.find('\xDB'), std::string::npos) << row;
    EXPECT_EQ(row.substr(11, 4), "xxxx");
    EXPECT_EQ(get_cursor(), ((status_row - 1) << 8) | 10);
}

TEST_F(Prompts, WaitEscapeSweepsBeforeEachKeyUnlessSwitchedOff) {
    for (int sweep : {1, 0}) {
        SCOPED_TRACE(sweep);
        reset_installer();
        set_record_word(settings.global, global_attention_sweep, static_cast<std::uint16_t>(sweep));
        // Each wait of 40 ticks outlasts a sweep of 18, so the block has run its full way before
        // the key arrives.
        script_keys("<wait:40> q <wait:40> <Esc>");
        fill_cells(status_row, 1, 80, 'x', 0x07);
        set_cursor(status_row, 11);
        wait_escape();
        // After the prompt (columns 10-23) the sweep ran from column 42 to 25.
        EXPECT_EQ(row_text(status_row, 11, 14), "   Press <Esc>");
        // The prompt leaves the cursor in column 24, which keeps its x; the 18 blanks after it are
        // columns 25 to 42. With the sweep off all 19 cells keep their x.
        EXPECT_EQ(row_text(status_row, 25, 19),
                  sweep != 0 ? "x" + std::string(18, ' ') : std::string(19, 'x'));
    }
}

// Esc counts as no. Any other key, Enter included, is refused with a tone and the question waits
// on, so there is no default answer.
TEST_F(Prompts, YesOrNo) {
    struct answer_case {
        const char* keys;
        int result;
        int refusals;
    };
    const answer_case cases[] = {
        {"y", 1, 0},
        {"Y", 1, 0},
        {"n", 0, 0},
        {"N", 0, 0},
        {"<Esc>", 0, 0},
        {"q y", 1, 1},
        {"<F1> 3 <Enter> n", 0, 3},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.keys);
        reset_installer();
        trace_capture trace;
        script_keys(c.keys);
        clear_status_line(0x07);
        EXPECT_EQ(ask_yes_no(), c.result);
        EXPECT_EQ(trace.lines_starting("tone"),
                  std::vector<std::string>(static_cast<std::size_t>(c.refusals), refusal));
        // Nothing is printed.
        EXPECT_EQ(row_text(status_row), std::string(80, ' '));
    }
}

// The key is returned but stays in the keyboard buffer for whoever reads next. The get_key at the
// end takes it out, so it has to come last.
TEST_F(Prompts, PromptKeyShowsItsTextAndLeavesTheKey) {
    trace_capture trace;
    script_keys("<wait:3> z");
    EXPECT_EQ(prompt_key("1.12"), 'z');
    EXPECT_EQ(row_text(status_row, 1, 7), " 1.12  ");
    EXPECT_EQ(trace.lines_starting("tone"), (std::vector<std::string>{attention}));
    EXPECT_TRUE(prompts.status_line_busy);
    EXPECT_EQ(get_key(), 'z');
}

TEST_F(Prompts, StatusPromptPrintsPercentSignsAsTheyAre) {
    // The text must not be used as a format string: %s and %d would look for arguments that were
    // never passed.
    status_prompt("100% %s %d");
    EXPECT_EQ(row_text(status_row, 1, 12), " 100% %s %d ");
    EXPECT_EQ(cell_attr(status_row, 1), colour_attribute(status_attribute_word));
    EXPECT_TRUE(prompts.status_line_busy);
}

TEST_F(Prompts, NumberEntryShowsTheValueAndEchoesDigits) {
    // 2 is taken back and 4 follows, so 14 is echoed. The script ends before any confirming key,
    // so the caller's value stays 7.
    script_keys("1 2 <BS> 4");
    std::uint16_t value = 7;
    EXPECT_THROW(prompt_number(&value, 0, 1, 16), program_ended);
    EXPECT_EQ(row_text(status_row, 1, 16), " (7) Number: 14 ");
    EXPECT_EQ(value, 7);
}

} // namespace
