/*
 * Checks the screen routines by drawing into text memory and reading cells or row texts back. Each
 * ScreenOutput test starts from a reset installer and a screen full of dots in attribute 7, so a
 * cell that no longer holds a dot was written by the routine under test. Rows and columns count
 * from 1; fill_rect and draw_frame take the column first, while fill_cells, set_cursor and the
 * cell readers take the row first.
 */
#include "installer_fixture.h"

#include "screen/console.h"
#include "screen/screen_output.h"
#include "store/settings_files.h"
#include "store/settings_records.h"

#include <gtest/gtest.h>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::test;

namespace {

struct ScreenOutput : ::testing::Test {
    void SetUp() override {
        reset_installer();
        display.video_segment = 0xB800;
        fill_rect(1, 1, 80, 25, '.', 0x07);
    }
};

struct expected_cell {
    int row, column;
    std::uint8_t character;
};

TEST_F(ScreenOutput, DoubleFrameAroundThreeByOne) {
    // Width and height count the interior only: 3 by 1 from column 10, row 5 gives a frame over
    // columns 10 to 14 and rows 5 to 7.
    draw_frame(10, 5, 3, 1, 2, 0x1F, 0);
    const expected_cell cells[] = {
        {5, 10, 201}, {5, 11, 205}, {5, 12, 205}, {5, 13, 205}, {5, 14, 187}, {6, 14, 186},
        {6, 10, 186}, {7, 14, 188}, {7, 11, 205}, {7, 12, 205}, {7, 13, 205}, {7, 10, 200},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(cell_char(c.row, c.column), c.character) << c.row << "," << c.column;
        EXPECT_EQ(cell_attr(c.row, c.column), 0x1F) << c.row << "," << c.column;
    }
    // The interior and the cells beside the frame are untouched.
    for (int column = 11; column <= 13; ++column) EXPECT_EQ(cell_char(6, column), '.');
    EXPECT_EQ(cell_char(5, 9), '.');
    EXPECT_EQ(cell_char(5, 15), '.');
    EXPECT_EQ(cell_char(8, 10), '.');
}

TEST_F(ScreenOutput, WindowNumberSitsRightAlignedInTheBottomEdge) {
    draw_frame(1, 3, 10, 2, 1, 0x70, 12);
    // The literal is split because a hex escape takes every hex digit that follows, so \xC4
    // directly before 12 would become one escape. The digits stand in columns 9 and 10, with one
    // line cell between them and the corner.
    EXPECT_EQ(row_text(6, 1, 12), std::string("\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
                                              "12\xC4\xD9"));
    EXPECT_EQ(cell_attr(6, 9), 0x70); // digits keep the frame attribute

    draw_frame(20, 3, 7, 2, 1, 0x70, 12); // narrower than 8: no number
    EXPECT_EQ(row_text(6, 20, 9), std::string("\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"));

    set_record_word(settings.global, global_window_numbers, 0); // numbers switched off
    draw_frame(40, 3, 10, 2, 1, 0x70, 12);
    // Columns 48 and 49 are where the digits would stand: the first frame starts at column 1 and
    // has them in 9 and 10, this one starts at 40.
    EXPECT_EQ(row_text(6, 48, 2), std::string("\xC4\xC4"));
}

TEST_F(ScreenOutput, EmptyRectanglesChangeNothing) {
    fill_rect(5, 5, 0, 3, 'X', 0x4F);
    fill_rect(5, 5, 3, 0, 'X', 0x4F);
    draw_frame(5, 5, 0, 3, 1, 0x4F, 0);
    fill_cells(5, 5, 0, 'X', 0x4F);
    for (int row = 4; row <= 9; ++row) EXPECT_EQ(row_text(row, 4, 6), "......");
}

TEST_F(ScreenOutput, SaveAndRestoreUseRowLayout) {
    fill_rect(3, 3, 2, 2, 'A', 0x12);
    *screen_cell(4, 4) = 'B';
    std::uint8_t saved[8] = {};
    save_rect(3, 3, 2, 2, saved);
    // A cell is saved as character then attribute, row by row, so 2 by 2 cells need 8 bytes and
    // the B at row 4, column 4 comes seventh.
    const std::uint8_t expected[8] = {'A', 0x12, 'A', 0x12, 'A', 0x12, 'B', 0x12};
    EXPECT_TRUE(std::equal(saved, saved + 8, expected));
    fill_rect(3, 3, 2, 2, ' ', 0x07);
    restore_rect(3, 3, 2, 2, saved);
    EXPECT_EQ(cell_char(4, 4), 'B');
    EXPECT_EQ(cell_attr(3, 3), 0x12);
}

TEST_F(ScreenOutput, FillCellsRunsOnIntoTheNextRow) {
    fill_cells(2, 79, 4, 'Z', 0x30);
    EXPECT_EQ(row_text(2, 78, 3), ".ZZ");
    EXPECT_EQ(row_text(3, 1, 3), "ZZ.");
}

// Fills go out a screen row at a time: longer runs and wider rectangles go on where single
// cells would, and stop there.
TEST_F(ScreenOutput, FillsLongerThanARowStopAtTheirLastCell) {
    fill_cells(2, 1, 200, 'Y', 0x31);
    EXPECT_EQ(row_text(2), std::string(80, 'Y'));
    EXPECT_EQ(row_text(3), std::string(80, 'Y'));
    EXPECT_EQ(row_text(4), std::string(40, 'Y') + std::string(40, '.'));
    EXPECT_EQ(cell_attr(4, 40), 0x31);
    EXPECT_EQ(cell_attr(4, 41), 0x07);
    // From column 70 only 11 cells fit in row 10, so the other 79 of the 90 go to row 11; the
    // second row starts at column 70 of row 11 and ends at column 79 of row 12.
    fill_rect(70, 10, 90, 2, 'W', 0x42);
    EXPECT_EQ(row_text(10, 69, 12), "." + std::string(11, 'W'));
    // The first row's 90 cells run on to column 79 of the next row, the second's further.
    EXPECT_EQ(row_text(11), std::string(80, 'W'));
    EXPECT_EQ(row_text(12), std::string(79, 'W') + ".");
    EXPECT_EQ(row_text(13), std::string(80, '.'));
}

TEST_F(ScreenOutput, WorkAreaUsesBackgroundSettingAndColourWord) {
    paint_work_area();
    EXPECT_EQ(cell_char(1, 1), '.');
    EXPECT_EQ(cell_char(2, 1), 176);
    EXPECT_EQ(cell_attr(24, 80), colour_attribute(10));
    EXPECT_EQ(cell_char(25, 1), '.');
    clear_status_line();
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    EXPECT_EQ(cell_attr(25, 40), 0x78); // built-in status attribute
}

TEST_F(ScreenOutput, ClearScreenLeavesNulsInAttributeSeven) {
    clear_screen();
    EXPECT_EQ(cell_char(1, 1), 0);
    EXPECT_EQ(cell_char(25, 80), 0);
    EXPECT_EQ(cell_attr(13, 40), 0x07);
}

TEST_F(ScreenOutput, ConsoleWrapsInTheLastCellWithoutScrolling) {
    fill_rect(1, 25, 80, 1, '.', 0x4E);
    set_cursor(25, 80);
    console_printf("ab\n");
    EXPECT_EQ(cell_char(25, 80), 'a');
    EXPECT_EQ(cell_char(25, 1), 'b');
    EXPECT_EQ(cell_attr(25, 1), 0x4E); // attributes are kept
    // The display fields count from 0 while set_cursor counts from 1, so row 25 is 24 here. The
    // BIOS form below has the row in the high byte and the column in the low one.
    EXPECT_EQ(display.cursor_row, 24);
    EXPECT_EQ(display.cursor_column, 0);
    EXPECT_EQ(get_cursor(), 24 << 8); // the BIOS cursor follows
    EXPECT_EQ(cell_char(24, 1), '.');
}

TEST_F(ScreenOutput, ByteOneIsANewLine) {
    set_cursor(3, 10);
    console_printf("x\001y");
    EXPECT_EQ(cell_char(3, 10), 'x');
    EXPECT_EQ(cell_char(4, 1), 'y');
    console_char(8); // backspace at column 1 stays
    console_char(8);
    console_char(8);
    EXPECT_EQ(display.cursor_column, 0);
}

TEST_F(ScreenOutput, ReverseAttributeOnBothDisplays) {
    colour_sets.colour_display = false;
    // Without colour the two three-bit colours change places and bits 7 and 3 stay: 0x1E has
    // background 1, foreground 6 and bit 3 set, which gives 0x69. In the colour cases further down
    // bit 3 comes out inverted as well, so 0x1E gives 0x61.
    EXPECT_EQ(reverse_attribute(0x1E), 0x69);
    EXPECT_EQ(reverse_attribute(0x70), 0x07);
    EXPECT_EQ(reverse_attribute(0x8F), 0xF8);
    colour_sets.colour_display = true;
    EXPECT_EQ(reverse_attribute(0x1E), 0x61);
    EXPECT_EQ(reverse_attribute(0x07), 0x78);
}

TEST_F(ScreenOutput, ToggleCursorCellInvertsAndRestores) {
    fill_rect(10, 10, 1, 1, 'c', 0x07);
    set_cursor(10, 10);
    toggle_cursor_cell();
    EXPECT_EQ(cell_attr(10, 10), 0x70);
    toggle_cursor_cell();
    EXPECT_EQ(cell_attr(10, 10), 0x07);
}

TEST(VideoSegment, FollowsTheMode) {
    EXPECT_EQ(video_segment_for_mode(7), 0xB000);
    EXPECT_EQ(video_segment_for_mode(224), 0xB000);
    EXPECT_EQ(video_segment_for_mode(3), 0xB800);
    EXPECT_EQ(video_segment_for_mode(0), 0xB800);
    EXPECT_EQ(video_segment_for_mode(6), 0xB800);
    EXPECT_EQ(video_segment_for_mode(19), 0xA000);
}

} // namespace
