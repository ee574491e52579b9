// Window boxes of the text store on the work area, the way the product's desktop shows them:
// the current window first in its own colours, then the windows before it, each at the first
// free place of a coarse placement grid, none saving what lies under it.
#pragma once

#include <array>
#include <cstdint>

namespace qv::installer::screen {

// One grid row per work-area row, one grid column per 20 screen columns.
constexpr int grid_rows = 23;
constexpr int grid_columns = 4;
constexpr int grid_column_cells = 20;

// Each entry the number of the window whose box covers that part of the work area; 0 free.
using placement_grid = std::array<std::array<std::uint16_t, grid_columns>, grid_rows>;

struct grid_place {
    int column = 0; // grid column: the box's left edge is in screen column 20 column + 1
    int row = 0;    // grid row: the box's top edge is in work-area row row + 1
};

// Grid columns and rows a box of this record size covers, its size clamped as a box's is.
int grid_columns_needed(std::uint8_t width);
int grid_rows_needed(std::uint8_t height);

// The first free place for the box, columns from the left, each from the top; false if none.
bool find_box_place(const placement_grid& grid, std::uint8_t width, std::uint8_t height,
                    grid_place& place);
void mark_grid(placement_grid& grid, grid_place place, std::uint8_t width, std::uint8_t height,
               std::uint16_t number);
// Number 0 is never found.
bool grid_holds(const placement_grid& grid, std::uint16_t number);

enum class box_style { window = 0, current_window = 1, message = 2 };

struct desktop_state {
    placement_grid grid{};
    int boxes_on_screen = 0;
};

extern desktop_state desktop;

void desktop_reset();
void clear_placement_grid();

// The record's box at its grid place: 1 drawn, 0 at the box limit, for no record or no place.
int draw_window_box(std::uint8_t* record, int number, box_style style);
// 1 and the place of the record's box when the grid has room for it.
int place_box(std::uint8_t* record, grid_place& place);
// The work area painted anew with up to n window boxes, the current window's first; the
// current window stays current.
void draw_desktop(int n);

} // namespace qv::installer::screen
