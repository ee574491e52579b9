/*
 * Window boxes are laid out on a coarse grid in which 0 marks a free cell and any other value is
 * the number of the window there. Drawing a box clamps its size, searches the grid for a free
 * place, draws it and marks the place. Drawing the desktop does this for the current window and
 * then for the windows before it. The grid and the count of boxes are shared through the desktop
 * state.
 */
#include "screen/desktop.h"

#include "formats/window_data_format.h"
#include "screen/message_display.h"
#include "screen/message_layout.h"
#include "screen/screen_output.h"
#include "store/near_buffers.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"

namespace qv::installer::screen {

desktop_state desktop;

namespace {

struct style_colours {
    int text_word;
    int frame_word;
};

// Colour set words of the text and the frame of each box style.
constexpr style_colours style_words[] = {{4, 5}, {6, 7}, {8, 9}};

// Checks no bounds: the caller must pass an area that lies inside the grid.
bool area_free(const placement_grid& grid, grid_place place, int columns, int rows) {
    for (int j = place.row; j < place.row + rows; ++j)
        for (int i = place.column; i < place.column + columns; ++i)
            if (grid[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] != 0) return false;
    return true;
}

} // namespace

// A clamped width of 38 needs 40 cells and gives 39 / 20 + 1 = 2 units; 39 gives 40 / 20 + 1 = 3.
int grid_columns_needed(std::uint8_t width) {
    // Enough 20-column units for the box's width + 2 cells.
    return (clamp_box_width(width) + 1) / grid_column_cells + 1;
}

int grid_rows_needed(std::uint8_t height) {
    return clamp_box_height(height) + 2;
}

bool find_box_place(const placement_grid& grid, std::uint8_t width, std::uint8_t height,
                    grid_place& place) {
    const int u = grid_columns_needed(width);
    const int h = grid_rows_needed(height);
    // Columns are the outer loop, so a box goes as far left as it can and, within that, as high as
    // it can. A box larger than the grid gets no pass at all and ends as not placed.
    for (int i = 0; i <= grid_columns - u; ++i) {
        for (int j = 0; j <= grid_rows - h; ++j) {
            // The two far corners first: most taken places fail there.
            if (grid[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] != 0 ||
                grid[static_cast<std::size_t>(j + h - 1)][static_cast<std::size_t>(i + u - 1)] != 0)
                continue;
            if (area_free(grid, {i, j}, u, h)) {
                place = {i, j};
                return true;
            }
        }
    }
    return false;
}

// Clips at the grid's edges and overwrites whatever numbers stood there.
void mark_grid(placement_grid& grid, grid_place place, std::uint8_t width, std::uint8_t height,
               std::uint16_t number) {
    const int u = grid_columns_needed(width);
    const int h = grid_rows_needed(height);
    for (int j = place.row; j < place.row + h && j < grid_rows; ++j)
        for (int i = place.column; i < place.column + u && i < grid_columns; ++i)
            grid[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = number;
}

bool grid_holds(const placement_grid& grid, std::uint16_t number) {
    // Free cells hold 0, so without this test a search for 0 would succeed on any grid with space
    // left.
    if (number == 0) return false;
    for (const auto& row : grid)
        for (std::uint16_t entry : row)
            if (entry == number) return true;
    return false;
}

void desktop_reset() {
    desktop = desktop_state{};
}

void clear_placement_grid() {
    desktop.grid = placement_grid{};
}

int place_box(std::uint8_t* record, grid_place& place) {
    // These refer into the record itself: a size out of range is corrected in the caller's data,
    // so that the box is later drawn and marked with the size it was placed with.
    std::uint8_t& width = record[formats::window_width_at];
    std::uint8_t& height = record[formats::window_height_at];
    if (width != clamp_box_width(width)) width = clamp_box_width(width);
    if (height != clamp_box_height(height)) height = clamp_box_height(height);
    return find_box_place(desktop.grid, width, height, place) ? 1 : 0;
}

int draw_window_box(std::uint8_t* record, int number, box_style style) {
    // The limit is tested before anything changes. When only the place is missing, the message has
    // already been cleared and the record's size clamped.
    if (record == nullptr ||
        desktop.boxes_on_screen >= store::global_word(store::global_most_window_boxes))
        return 0;
    show_message(no_message);
    grid_place place;
    if (!place_box(record, place)) return 0;
    const style_colours colours = style_words[static_cast<int>(style)];
    // The grid place becomes a 1-based screen position: unit 2, row 3 is column 41, row 4.
    draw_box(record, store::colour_attribute(colours.text_word),
             store::colour_attribute(colours.frame_word), grid_column_cells * place.column + 1,
             place.row + 1,
             store::global_word(store::global_frame_kind(static_cast<std::size_t>(style))), 1,
             number);
    mark_grid(desktop.grid, place, record[formats::window_width_at],
              record[formats::window_height_at], static_cast<std::uint16_t>(number));
    ++desktop.boxes_on_screen;
    return 1;
}

void draw_desktop(int n) {
    paint_work_area();
    desktop.boxes_on_screen = 0;
    store::store_state& s = store::text_store;
    // The work area has been painted by now, so an empty store or n = 0 leaves it without boxes.
    if (s.current_window == 0 || s.store_end == s.store_start || n == 0) return;
    store::load_current_window();
    draw_window_box(store::buffers.edit_buffer, s.window_number, box_style::current_window);

    // load_current_window takes no argument, so the loop has to move the store's own current
    // window; position and number are kept here to be put back.
    const store::store_pos current = s.current_window;
    const int current_number = s.window_number;
    while (desktop.boxes_on_screen < n) {
        const store::store_pos before = store::store_prev_window(s.current_window);
        if (before == 0) break;
        s.current_window = before;
        // Numbers rise towards earlier windows: the one before window 3 is 4. One already in the
        // grid is passed over and does not count towards n.
        ++s.window_number;
        if (grid_holds(desktop.grid, static_cast<std::uint16_t>(s.window_number))) continue;
        store::load_current_window();
        // The first box that finds no place ends the loop, even if a smaller one further back
        // would fit.
        if (!draw_window_box(store::buffers.edit_buffer, s.window_number, box_style::window)) break;
    }
    s.current_window = current;
    s.window_number = current_number;
    // The edit buffer still holds the last window visited, so the current one is loaded again.
    store::load_current_window();
}

} // namespace qv::installer::screen
