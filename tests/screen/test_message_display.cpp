// Message boxes from a small message file written by the test, drawn on the virtual PC's
// screen: the special numbers, a box that stands or goes, the marker, the layout of texts in
// their boxes, the clamps, the placement modes, the screen stack in the message buffer and the
// waiting steps of errors and questions.
#include "installer_fixture.h"
#include "message_file_builder.h"

#include "platform/bios_keyboard.h"
#include "platform/machine_events.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/status_line.h"
#include "screen/store_dialogue.h"
#include "startup/memory_layout.h"
#include "store/message_file.h"
#include "store/near_buffers.h"
#include "store/settings_records.h"
#include "store/user_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::installer::startup;
using namespace qv::test;

namespace {

constexpr std::uint8_t text_attr = 0x1F;
constexpr std::uint8_t frame_attr = 0x1E;
constexpr std::uint8_t background_attr = 0x07;
constexpr std::uint8_t shade = 176;

std::map<int, test_message> test_messages() {
    std::map<int, test_message> m;
    for (int n = 0; n <= 15; ++n) m[n] = test_message{20, 1, 4, "Resident " + std::to_string(n)};
    m[34] = {30, 10, 4, "Menu of thirty by ten"};     // kind 3: bottom-right corner
    m[131] = {20, 1, 4, "An error of kind 7"};        // kind 7
    m[134] = {30, 1, 4, "Too large for the store"};   // kind 7, after a file's path
    m[147] = {25, 1, 4, "The file cannot be opened"}; // kind 8
    m[149] = {20, 1, 4, "Take it? (Y/N)"};            // kind 14
    m[170] = {60, 1, 4, "A wide note that stands"};   // kind 9
    m[201] = {6, 1, 4, "ab\x02Hcd\x02Nef"};           // kind 9
    m[205] = {5, 3, 4, "abcdefghijkl"};               // kind 9
    m[206] = {9, 2, 4, "one two-three"};              // kind 9
    m[208] = {6, 2, 4,
              "ab\x01"
              "cd\x01"
              "ef"}; // kind 9: more than two lines
    m[209] = {6, 2, 4,
              "ab\x01"
              "cd\x01"};                          // kind 9: ends on the last line
    m[211] = {10, 1, 4, "Not saved"};             // kind 6: mode 5
    m[223] = {10, 1, 4, "Second"};                // kind 9
    m[222] = {78, 21, 4, std::string(1500, 'w')}; // kind 9: too large to save
    return m;
}

struct MessageDisplay : ::testing::Test {
    temp_dir drive;

    void SetUp() override {
        write_file(drive.path / "MENU.WD", build_message_file(test_messages()));
        reset_installer_on_drive(drive.path);
        lay_out_memory();
        set_record_word(settings.local, local_colour_word(8), text_attr);
        set_record_word(settings.local, local_colour_word(9), frame_attr);
        set_record_word(settings.local, local_colour_word(10), background_attr);
        paint_work_area();
        message_display.messages_enabled = true;
    }

    // Marks every cell of the work area so that a save and restore can be told from a paint.
    static void scribble_work_area() {
        for (int row = 2; row <= 24; ++row)
            for (int column = 1; column <= 80; ++column) {
                screen_cell(row, column)[0] = static_cast<std::uint8_t>('A' + (row + column) % 26);
                screen_cell(row, column)[1] = 0x42;
            }
    }

    static std::string screen_text() {
        std::string all;
        for (int row = 1; row <= 25; ++row) {
            all += row_text(row);
            for (int column = 1; column <= 80; ++column)
                all += static_cast<char>(cell_attr(row, column));
        }
        return all;
    }
};

TEST_F(MessageDisplay, NothingBeforeMessagesAreEnabled) {
    message_display.messages_enabled = false;
    const std::string before = screen_text();
    EXPECT_EQ(show_message(170), 0);
    EXPECT_EQ(show_message(16), 0);
    EXPECT_EQ(screen_text(), before);
}

TEST_F(MessageDisplay, SixteenRemovesTheStandingBoxOnly) {
    const std::string empty = screen_text();
    EXPECT_EQ(show_message(16), 1); // no box: nothing drawn
    EXPECT_EQ(screen_text(), empty);

    scribble_work_area();
    const std::string scribbled = screen_text();
    EXPECT_EQ(show_message(223), 1);
    EXPECT_TRUE(message_display.box_shown);
    EXPECT_NE(screen_text(), scribbled);
    EXPECT_EQ(show_message(16), 1); // restored from the screen stack
    EXPECT_EQ(screen_text(), scribbled);
    EXPECT_FALSE(message_display.box_shown);
    EXPECT_EQ(message_display.last_message, 16);
    EXPECT_EQ(message_display.stack_used, 0);
}

TEST_F(MessageDisplay, TheSameNumberTwiceDrawsOnce) {
    EXPECT_EQ(show_message(223), 1);
    // Message 223 (10 x 1) centred: frame at column 35, screen row 12; text from column 36.
    EXPECT_EQ(row_text(13, 36, 10), "Second    ");
    screen_cell(13, 36)[0] = '#';
    EXPECT_EQ(show_message(223), 1);
    EXPECT_EQ(cell_char(13, 36), '#');
    EXPECT_EQ(message_display.last_message, 223);
}

TEST_F(MessageDisplay, MarkerThenAnotherMessagePaintsTheOldBoxAway) {
    scribble_work_area();
    EXPECT_EQ(show_message(170), 1); // 60 x 1: frame from column 10 to 71, screen rows 12-14
    const std::string with_box = screen_text();
    EXPECT_EQ(show_message(18), 1);
    EXPECT_EQ(screen_text(), with_box); // the box stays untouched
    EXPECT_EQ(message_display.last_message, 18);
    // The caller writes over the message buffer, screen stack included.
    std::fill(buffers.message_buffer, buffers.message_buffer + buffers.message_size, 0xEE);

    EXPECT_EQ(show_message(223), 1);
    // The old box is painted with the background, not restored from the overwritten stack.
    for (int column : {10, 20, 34, 47, 71}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(cell_char(12, column), shade);
        EXPECT_EQ(cell_attr(12, column), background_attr);
    }
    EXPECT_EQ(row_text(13, 36, 10), "Second    ");
    // The stack was emptied and holds only the save under 223's box.
    EXPECT_EQ(message_display.stack_used, 12 * 3 * 2);
}

TEST_F(MessageDisplay, EscapesChangeTheAttributeAndTakeNoCell) {
    EXPECT_EQ(show_message(201), 1);
    // 6 x 1 centred: frame at column 37, text from column 38 on screen row 13.
    EXPECT_EQ(row_text(13, 38, 6), "abcdef");
    const std::uint8_t reversed = 0x71; // 0x1F reversed, intensity inverted on colour
    const std::uint8_t expected[6] = {text_attr, text_attr, reversed,
                                      reversed,  text_attr, text_attr};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cell_attr(13, 38 + i), expected[i]);
    }
    EXPECT_EQ(cell_char(13, 44), 186); // the right edge follows at once
}

TEST_F(MessageDisplay, WrapsAndCutsInTheBox) {
    EXPECT_EQ(show_message(205), 1); // 5 x 3: text from column 38, screen rows 12-14
    EXPECT_EQ(row_text(12, 38, 5), "abcde");
    EXPECT_EQ(row_text(13, 38, 5), "fghij");
    EXPECT_EQ(row_text(14, 38, 5), "kl   ");
    EXPECT_EQ(show_message(206), 1); // 9 x 2: text from column 36, screen rows 12-13
    EXPECT_EQ(row_text(12, 36, 9), "one two- ");
    EXPECT_EQ(row_text(13, 36, 9), "three    ");
    EXPECT_EQ(cell_attr(12, 44), text_attr); // the blanks after the wrap in the text colour
}

TEST_F(MessageDisplay, MoreTextMarkInTheBottomEdge) {
    // 6 x 2 centred: frame from column 37 to 44, screen rows 11-14; the mark at column 38 + 3.
    EXPECT_EQ(show_message(208), 1);
    EXPECT_EQ(cell_char(14, 41), 0);
    EXPECT_EQ(cell_attr(14, 41), 0);
    EXPECT_EQ(cell_char(14, 40), 205);
    EXPECT_EQ(show_message(209), 1); // ends on the last line: no mark
    EXPECT_EQ(cell_char(14, 41), 205);
    EXPECT_EQ(cell_attr(14, 41), frame_attr);
}

TEST_F(MessageDisplay, WidthAndHeightAreClampedInTheRecord) {
    std::uint8_t record[] = {0, 0, 30, 4, 'x', 0};
    EXPECT_EQ(render_message(record, 0), 1);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[2], 21);
    EXPECT_EQ(message_display.box.width, 1);
    EXPECT_EQ(message_display.box.height, 21);
    // 1 x 21 centred: frame at column 40, from screen row 2 to 24.
    EXPECT_EQ(cell_char(2, 40), 201);
    EXPECT_EQ(cell_char(24, 42), 188);
    EXPECT_EQ(cell_char(3, 41), 'x');
}

TEST_F(MessageDisplay, FallbackRecordIsNeverChanged) {
    // Message 345 (kind 0) is not in the file: its box is the built-in record's, and stays so.
    EXPECT_TRUE(keyboard_push(key_esc));
    EXPECT_EQ(show_message(345), 0); // kind 0 waits for Esc
    std::uint8_t* first = get_message(345);
    EXPECT_EQ(first[1], 26);
    EXPECT_EQ(first[2], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first + 4)), message_fallback_text);
}

TEST_F(MessageDisplay, MenuBoxInTheBottomRightCorner) {
    EXPECT_EQ(show_message(34), 1);
    // Frame from column 49 to 80 and from screen row 13 to 24.
    EXPECT_EQ(cell_char(13, 49), 201);
    EXPECT_EQ(cell_char(13, 80), 187);
    EXPECT_EQ(cell_char(24, 80), 188);
    EXPECT_EQ(cell_char(24, 49), 200);
    EXPECT_EQ(cell_attr(24, 49), frame_attr);
    EXPECT_EQ(cell_char(13, 48), shade);
    EXPECT_EQ(cell_char(12, 49), shade);
    EXPECT_EQ(row_text(14, 50, 21), "Menu of thirty by ten");
    EXPECT_EQ(cell_attr(14, 50), text_attr);
    EXPECT_EQ(cell_char(25, 49), ' '); // the status line is not touched
    EXPECT_EQ(message_display.box.row, 12);
    EXPECT_TRUE(message_display.box_shown); // a menu stands
}

TEST_F(MessageDisplay, ModeFiveSavesNothingAndPaintsOnRemoval) {
    scribble_work_area();
    EXPECT_EQ(show_message(211), 1);
    EXPECT_EQ(message_display.stack_used, 0);
    EXPECT_TRUE(message_display.erase_on_close);
    EXPECT_EQ(show_message(16), 1);
    EXPECT_EQ(cell_char(12, 35), shade);
    EXPECT_EQ(cell_attr(12, 35), background_attr);
}

TEST_F(MessageDisplay, ScreenStackStaysInsideTheMessageBuffer) {
    scribble_work_area();
    // 30 x 10 needs 32 x 12 x 2 = 768 bytes: saved at the very end of the buffer.
    EXPECT_EQ(show_message(34), 1);
    EXPECT_EQ(message_display.stack_used, 768);
    const std::uint8_t* end = buffers.message_buffer + buffers.message_size;
    // The save holds the scribbled cells row by row, the last cell in the buffer's last bytes.
    EXPECT_EQ(end[-2], static_cast<std::uint8_t>('A' + (24 + 80) % 26));
    EXPECT_EQ(end[-1], 0x42);
    EXPECT_EQ(end[-768], static_cast<std::uint8_t>('A' + (13 + 49) % 26));

    // 78 x 21 needs 3680 bytes, more than the buffer: drawn unsaved, painted away.
    EXPECT_EQ(show_message(222), 1);
    EXPECT_EQ(buffers.message_buffer[1], 78);
    EXPECT_EQ(message_display.box.width, 78);
    EXPECT_EQ(message_display.stack_used, 0);
    EXPECT_TRUE(message_display.erase_on_close);
    EXPECT_EQ(show_message(16), 1);
    EXPECT_EQ(cell_char(12, 40), shade);
}

TEST_F(MessageDisplay, SaveNeverOverwritesTheRecordBeingDrawn) {
    // A buffer of 1745 bytes with a record of 1200 leaves 544 bytes: too few for 768.
    std::uint8_t* record = buffers.message_buffer;
    record[0] = 0;
    record[1] = 30;
    record[2] = 10;
    record[3] = 4;
    std::fill(record + 4, record + 1199, 'r');
    record[1199] = 0;
    EXPECT_EQ(render_message(record, 1), 12);
    EXPECT_FALSE(message_display.drawn_saved);
    EXPECT_TRUE(message_display.erase_on_close);
    EXPECT_EQ(record[1198], 'r');
    EXPECT_EQ(record[1199], 0);
    for (int column = 50; column <= 79; ++column) EXPECT_EQ(cell_char(14, column), 'r');
}

TEST_F(MessageDisplay, QuestionAnswersItsOwnKeys) {
    trace_capture trace;
    EXPECT_TRUE(keyboard_push('q'));
    EXPECT_TRUE(keyboard_push('y'));
    EXPECT_EQ(show_message(149), 1);
    EXPECT_EQ(trace.lines_starting("tone ").size(), 1u); // q refused with signal 1
    EXPECT_EQ(trace.lines_starting("tone ")[0], "tone 800 1");
    EXPECT_FALSE(message_display.box_shown); // the question's box goes
    EXPECT_EQ(message_display.last_message, 16);
    for (std::uint16_t key : {std::uint16_t{'n'}, std::uint16_t{key_esc}}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(keyboard_push(key));
        EXPECT_EQ(show_message(149), 0);
    }
    // The store's question asks only once.
    EXPECT_TRUE(keyboard_push('Y'));
    EXPECT_TRUE(keyboard_push('n'));
    EXPECT_EQ(ui_ask_question(149), 1);
    EXPECT_EQ(read_key(), 'n');
}

// What the status line shows when an error first waits for a key.
std::string status_at_wait;
void note_status_at_wait(bool /*waiting*/) {
    if (status_at_wait.empty()) status_at_wait = row_text(25);
}

TEST_F(MessageDisplay, ErrorsWaitForEscWithTheRightStatusLine) {
    const struct {
        const char* what;
        int number;
        const char* path; // put on the status line by the store first, or null
        std::string status;
    } cases[] = {
        {"kind 7", 131, nullptr, " " + std::string("   Press <Esc>")},
        {"kind 7 after a path", 134, "C:\\BIG.WD", "  (C:\\BIG.WD)   Press <Esc>"},
        {"kind 8 after a path", 147, "C:\\SCREEN", "  (C:\\SCREEN)   Press <Esc>"},
        {"kind 0", 345, nullptr, " " + std::string("   Press <Esc>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        trace_capture trace;
        status_at_wait.clear();
        events.key_look = note_status_at_wait;
        set_record_word(settings.global, global_attention_sweep, 0);
        if (c.path != nullptr) show_path(c.path);
        EXPECT_TRUE(keyboard_push('q'));
        EXPECT_TRUE(keyboard_push(key_esc));
        EXPECT_EQ(show_message(c.number), 0);
        events.key_look = nullptr;
        EXPECT_EQ(status_at_wait.substr(0, c.status.size()), c.status);
        EXPECT_EQ(status_at_wait.substr(c.status.size()), std::string(80 - c.status.size(), ' '));
        auto tones = trace.lines_starting("tone ");
        ASSERT_EQ(tones.size(), 2u);
        EXPECT_EQ(tones[0], "tone 1400 1"); // attention
        EXPECT_EQ(tones[1], "tone 800 1");  // q refused
        // The title is back and the box gone.
        EXPECT_EQ(row_text(25, 1, 42), installer_title);
        EXPECT_FALSE(message_display.box_shown);
        EXPECT_EQ(cell_char(13, 40), shade);
    }
}

// Where the sweep's block stands at each clock tick; Esc typed after 30 ticks.
std::vector<int> block_columns;
int ticks_seen = 0;
void note_block_at_tick() {
    for (int column = 1; column <= 80; ++column)
        if (cell_char(25, column) == 219) block_columns.push_back(column);
    if (++ticks_seen == 30) keyboard_push(key_esc);
}

TEST_F(MessageDisplay, EscPromptFitsTheRowAndTheBlockSweepsTowardsIt) {
    const struct {
        int cursor_column; // 1-based, before the prompt
        int prompt_column; // where "   Press <Esc>" begins
    } cases[] = {{71, 61}, {62, 61}, {61, 61}, {11, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor_column);
        clear_status_line();
        block_columns.clear();
        ticks_seen = 0;
        events.clock_tick = note_block_at_tick;
        set_cursor(25, c.cursor_column);
        wait_escape();
        events.clock_tick = nullptr;
        EXPECT_EQ(row_text(25, c.prompt_column, 14), "   Press <Esc>");
        // The block starts 18 columns right of the prompt's end and moves one cell a tick
        // until it reaches the cell after the prompt; no block is left behind.
        const int after_prompt = c.prompt_column + 14;
        const int first = std::min(79, after_prompt + 18);
        ASSERT_EQ(block_columns.size(), static_cast<std::size_t>(first - after_prompt));
        for (std::size_t i = 0; i < block_columns.size(); ++i)
            EXPECT_EQ(block_columns[i], first - static_cast<int>(i)) << i;
        for (int column = after_prompt; column <= 80; ++column)
            EXPECT_EQ(cell_char(25, column), ' ') << column;
        EXPECT_EQ(display.cursor_column, after_prompt - 1);
    }
}

TEST_F(MessageDisplay, NoSweepWhenTheSettingIsOff) {
    set_record_word(settings.global, global_attention_sweep, 0);
    block_columns.clear();
    ticks_seen = 0;
    events.clock_tick = note_block_at_tick;
    set_cursor(25, 2);
    EXPECT_TRUE(keyboard_push('q'));
    EXPECT_TRUE(keyboard_push(key_esc));
    wait_escape();
    events.clock_tick = nullptr;
    EXPECT_TRUE(block_columns.empty());
}

} // namespace
