// Window boxes on the desktop: the placement grid as pure rules by table, then draw_desktop over
// windows put into the text store, in both store placements.
#include "installer_fixture.h"
#include "message_file_builder.h"

#include "screen/desktop.h"
#include "screen/message_display.h"
#include "screen/screen_output.h"
#include "startup/memory_layout.h"
#include "store/near_buffers.h"
#include "store/settings_records.h"
#include "store/text_store.h"
#include "store/user_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::installer::startup;
using namespace qv::test;

namespace {

constexpr std::uint8_t shade = 176;

TEST(PlacementGrid, ColumnsAndRowsABoxNeeds) {
    const struct {
        std::uint8_t width, height;
        int columns, rows;
    } cases[] = {
        {1, 1, 1, 3},  {18, 5, 1, 7}, {19, 5, 2, 7},   {38, 1, 2, 3},    {39, 1, 3, 3},
        {58, 1, 3, 3}, {59, 1, 4, 3}, {78, 21, 4, 23}, {200, 30, 4, 23}, {0, 0, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.width) << "x" << int(c.height));
        EXPECT_EQ(grid_columns_needed(c.width), c.columns);
        EXPECT_EQ(grid_rows_needed(c.height), c.rows);
    }
}

TEST(PlacementGrid, FirstFreePlaceColumnsOuterRowsInner) {
    placement_grid grid{};
    grid_place place;
    const struct {
        std::uint8_t width, height;
        bool found;
        int column, row;
    } cases[] = {
        {30, 5, true, 0, 0},  {30, 5, true, 0, 7},  {30, 5, true, 0, 14},
        {18, 1, true, 2, 0}, // rows 21-22 of columns 0-1 are free but 3 rows are needed
        {18, 18, true, 2, 3}, {18, 21, true, 3, 0}, {18, 1, false, 0, 0},
        {1, 1, false, 0, 0},
    };
    std::uint16_t number = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << number);
        ASSERT_EQ(find_box_place(grid, c.width, c.height, place), c.found);
        if (!c.found) continue;
        EXPECT_EQ(place.column, c.column);
        EXPECT_EQ(place.row, c.row);
        mark_grid(grid, place, c.width, c.height, number);
        EXPECT_TRUE(grid_holds(grid, number));
        ++number;
    }
    EXPECT_FALSE(grid_holds(grid, 0));
    EXPECT_FALSE(grid_holds(grid, number));
    // A window taller than 21 lines needs all 23 rows: only row 0 of a free column will do.
    placement_grid empty{};
    ASSERT_TRUE(find_box_place(empty, 10, 30, place));
    EXPECT_EQ(place.row, 0);
    mark_grid(empty, {1, 0}, 10, 30, 9);
    EXPECT_EQ(empty[22][1], 9);
    EXPECT_EQ(empty[22][0], 0);
}

// A window record: separator, width, height, flags, text.
std::string window(std::uint8_t width, std::uint8_t height, const std::string& text) {
    return std::string(1, '\0') + static_cast<char>(width) + static_cast<char>(height) + '\x01' +
           text;
}

struct Desktop : ::testing::TestWithParam<std::uint16_t> {
    temp_dir drive;

    void SetUp() override {
        write_file(drive.path / "MENU.WD", minimal_message_file());
        reset_installer_on_drive(drive.path, "", GetParam());
        lay_out_memory();
        ASSERT_EQ(text_store.in_expanded_memory, GetParam() != 0);
        message_display.messages_enabled = true;
    }

    // The windows into the store as a load leaves them; the last becomes current (number 1).
    static void put_windows(const std::vector<std::string>& windows) {
        std::string data;
        for (const auto& w : windows) data += w;
        data += '\0';
        for (std::size_t i = 0; i < data.size(); ++i)
            store_put_byte(text_store.store_start + static_cast<store_pos>(i),
                           static_cast<std::uint8_t>(data[i]));
        text_store.store_end = text_store.store_start + static_cast<store_pos>(data.size()) - 1;
        go_to_last_window();
    }
};

TEST_P(Desktop, ThreeWindowsDownTheLeftColumn) {
    put_windows({window(30, 5, "third"), window(30, 5, "second"), window(30, 5, "first")});
    const store_pos current = text_store.current_window;
    ui_draw_desktop(3); // installed by the display
    EXPECT_EQ(desktop.boxes_on_screen, 3);
    // Grid rows 0, 7 and 14: screen rows 2, 9 and 16 at column 1. The current window's box in
    // half blocks (frame kind 3), the others in single lines; numbers 1-3 in the bottom edges.
    const struct {
        int top;
        std::uint8_t corner;
        const char* text;
        char number;
    } boxes[] = {{2, 222, "first", '1'}, {9, 218, "second", '2'}, {16, 218, "third", '3'}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(cell_char(b.top, 1), b.corner);
        EXPECT_EQ(row_text(b.top + 1, 2, 6).substr(0, std::string(b.text).size()), b.text);
        EXPECT_EQ(cell_char(b.top + 6, 30), b.number);
    }
    EXPECT_EQ(cell_attr(2, 1), colour_attribute(7));
    EXPECT_EQ(cell_attr(9, 1), colour_attribute(5));
    EXPECT_EQ(cell_char(2, 33), shade); // the boxes take 32 columns, the grid unit 40
    EXPECT_EQ(cell_char(23, 1), shade);
    // The current window stays current.
    EXPECT_EQ(text_store.current_window, current);
    EXPECT_EQ(text_store.window_number, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffers.edit_buffer + 4), 5), "first");
}

TEST_P(Desktop, WidthsEighteenAndNineteen) {
    const struct {
        std::uint8_t width;
        int boxes;
        std::vector<int> columns; // left edges drawn
    } cases[] = {{18, 4, {1, 21, 41, 61}}, {19, 2, {1, 41}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.width));
        put_windows({window(c.width, 21, "d"), window(c.width, 21, "c"), window(c.width, 21, "b"),
                     window(c.width, 21, "a")});
        draw_desktop(4);
        EXPECT_EQ(desktop.boxes_on_screen, c.boxes);
        for (int column : c.columns) EXPECT_NE(cell_char(2, column), shade) << column;
        if (c.width == 19) {
            // Each box takes two grid columns: frames from column 1 to 21 and 41 to 61.
            EXPECT_EQ(cell_char(2, 21), 221); // the current window's top-right half block
            EXPECT_EQ(cell_char(2, 61), 191);
            EXPECT_EQ(cell_char(2, 62), shade);
        } else {
            EXPECT_EQ(cell_char(2, 20), 221);
            EXPECT_EQ(cell_char(2, 21), 218);
            EXPECT_EQ(cell_char(2, 80), 191);
        }
    }
}

TEST_P(Desktop, MostBoxesSettingLimitsTheDesktop) {
    set_record_word(settings.global, global_most_window_boxes, 2);
    put_windows({window(30, 5, "third"), window(30, 5, "second"), window(30, 5, "first")});
    draw_desktop(3);
    EXPECT_EQ(desktop.boxes_on_screen, 2);
    EXPECT_EQ(cell_char(9, 1), 218);
    EXPECT_EQ(cell_char(16, 1), shade);
}

TEST_P(Desktop, EmptyStorePaintsAndDrawsNothing) {
    put_windows({});
    fill_rect(1, 2, 80, 23, 'x', 0x4F);
    draw_desktop(3);
    EXPECT_EQ(desktop.boxes_on_screen, 0);
    for (int row = 2; row <= 24; ++row) EXPECT_EQ(row_text(row), std::string(80, char(shade)));
}

TEST_P(Desktop, ZeroBoxesAndAStandingMessage) {
    put_windows({window(30, 5, "only")});
    draw_desktop(0);
    EXPECT_EQ(desktop.boxes_on_screen, 0);
    EXPECT_EQ(cell_char(2, 1), shade);
    // A message box standing over the desktop goes before the next window box.
    show_message(39);
    EXPECT_TRUE(message_display.box_shown);
    EXPECT_EQ(draw_window_box(buffers.edit_buffer, 5, box_style::window), 1);
    EXPECT_FALSE(message_display.box_shown);
    EXPECT_EQ(draw_window_box(nullptr, 6, box_style::window), 0);
}

INSTANTIATE_TEST_SUITE_P(Placements, Desktop, ::testing::Values(0, 8), [](const auto& info) {
    return info.param == 0 ? "conventional" : "expanded";
});

} // namespace
