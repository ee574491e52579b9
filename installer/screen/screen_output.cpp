/*
 * Turns 1-based rows and columns into addresses in video memory and stores character and attribute
 * bytes there, without a BIOS call. Cell positions go through one address calculation that starts
 * from the segment in the shared display state; that segment must match the video mode before
 * anything is drawn. Fills run through a common routine that writes up to a row at a time, while
 * frames are drawn cell by cell. Cursor moves go through the BIOS on the page held in the same
 * state, which also records the last position set here.
 */
#include "screen/screen_output.h"

#include "platform/bios_video.h"
#include "platform/memory.h"
#include "screen/message_display.h"
#include "store/settings_files.h"
#include "store/settings_records.h"

#include <algorithm>
#include <array>

namespace qv::installer::screen {

screen_state display;

namespace {

// Characters of frame kinds 1-4: corners and edges clockwise from the top left.
constexpr std::uint8_t frame_characters[4][8] = {
    {218, 196, 191, 179, 217, 196, 192, 179},
    {201, 205, 187, 186, 188, 205, 200, 186},
    {222, 223, 221, 221, 221, 220, 222, 222},
    {32, 196, 32, 179, 32, 196, 32, 179},
};

// Each cell takes two bytes, character first, and rows follow each other without a gap. Row 2,
// column 3 lies (80 + 2) * 2 = 164 bytes into the segment. Nothing is clipped: column 81 is column
// 1 of the next row.
std::uint32_t cell_linear(int row, int column) {
    return platform::linear_address(display.video_segment, 0) +
           static_cast<std::uint32_t>(((row - 1) * screen_columns + (column - 1)) * 2);
}

void put_cell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    std::uint32_t at = cell_linear(row, column);
    platform::mem_put(at, character);
    platform::mem_put(at + 1, attribute);
}

// Leaves the attribute byte alone, so a digit put into a frame keeps the frame's colour.
void put_character(int row, int column, std::uint8_t character) {
    platform::mem_put(cell_linear(row, column), character);
}

// `count` cells of one character and attribute from `at` on, a screen row at a time.
void put_cells(std::uint32_t at, int count, std::uint8_t character, std::uint8_t attribute) {
    std::array<std::uint8_t, 2 * screen_columns> cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = character;
        cells[i + 1] = attribute;
    }
    // 100 cells go out as 80 and then 20; a count of zero or less writes nothing.
    while (count > 0) {
        const int n = std::min(count, screen_columns);
        platform::mem_write(at, cells.data(), static_cast<std::uint32_t>(2 * n));
        at += static_cast<std::uint32_t>(2 * n);
        count -= n;
    }
}

} // namespace

void screen_reset() {
    display = screen_state{};
}

std::uint16_t video_segment_for_mode(std::uint8_t mode) {
    if (mode == formats::video_mode_mono_text || mode == formats::video_mode_mono_graphics)
        return 0xB000;
    if (mode <= 6) return 0xB800;
    return 0xA000;
}

std::uint8_t* screen_cell(int row, int column) {
    return &platform::mem_byte(cell_linear(row, column));
}

void fill_rect(int left, int top, int width, int height, std::uint8_t character,
               std::uint8_t attribute) {
    for (int r = 0; r < height; ++r)
        put_cells(cell_linear(top + r, left), width, character, attribute);
}

// Rows are packed without gaps, so the destination must hold width * height * 2 bytes: 60 for 10
// by 3.
void save_rect(int left, int top, int width, int height, std::uint8_t* destination) {
    // A negative width would become a huge unsigned byte count below.
    if (width <= 0) return;
    const auto row_bytes = static_cast<std::uint32_t>(width * 2);
    for (int r = 0; r < height; ++r, destination += row_bytes)
        platform::mem_read(cell_linear(top + r, left), destination, row_bytes);
}

void restore_rect(int left, int top, int width, int height, const std::uint8_t* source) {
    if (width <= 0) return;
    const auto row_bytes = static_cast<std::uint32_t>(width * 2);
    for (int r = 0; r < height; ++r, source += row_bytes)
        platform::mem_write(cell_linear(top + r, left), source, row_bytes);
}

void draw_frame(int left, int top, int width, int height, int frame_kind, std::uint8_t attribute,
                int number) {
    if (width == 0 || height == 0) return;
    // Kinds outside 1-4 come only from a damaged settings file; they draw as single lines.
    const std::uint8_t* ch =
        frame_characters[(frame_kind >= 1 && frame_kind <= 4) ? frame_kind - 1 : 0];
    // Width and height measure the inside: with left 5 and width 10 the side edges stand in
    // columns 5 and 16.
    int right = left + width + 1;
    int bottom = top + height + 1;
    put_cell(top, left, ch[0], attribute);
    for (int c = left + 1; c < right; ++c) put_cell(top, c, ch[1], attribute);
    put_cell(top, right, ch[2], attribute);
    for (int r = top + 1; r < bottom; ++r) put_cell(r, right, ch[3], attribute);
    put_cell(bottom, right, ch[4], attribute);
    for (int c = right - 1; c > left; --c) put_cell(bottom, c, ch[5], attribute);
    put_cell(bottom, left, ch[6], attribute);
    for (int r = bottom - 1; r > top; --r) put_cell(r, left, ch[7], attribute);

    if (store::global_word(store::global_window_numbers) != 0 && number != 0 && width >= 8) {
        // Sixteen bits give at most five digits, which the minimum width of 8 leaves room for; -1
        // shows as 65535.
        unsigned n = static_cast<unsigned>(number) & 0xFFFF;
        // Digits are written from the last to the first: with left 5 and width 10, number 12 puts
        // 2 in column 14 and 1 in column 13.
        int column = left + width - 1;
        do {
            put_character(bottom, column--, static_cast<std::uint8_t>('0' + n % 10));
            n /= 10;
        } while (n != 0);
    }
}

void fill_cells(int row, int column, int count, std::uint8_t character, std::uint8_t attribute) {
    put_cells(cell_linear(row, column), count, character, attribute);
}

void fill_screen_row(std::uint8_t attribute, int row) {
    fill_cells(row, 1, screen_columns, ' ', attribute);
}

void clear_status_line(std::uint8_t attribute) {
    fill_screen_row(attribute, status_row);
}

void clear_status_line() {
    clear_status_line(store::colour_attribute(status_attribute_word));
}

void clear_screen() {
    fill_cells(1, 1, screen_columns * screen_rows, 0, 7);
}

// Covers rows 2 to 24, leaving row 1 and the status line in row 25 as they are.
void paint_work_area() {
    fill_rect(1, 2, screen_columns, work_area_height,
              static_cast<std::uint8_t>(store::global_word(store::global_background_char)),
              store::colour_attribute(background_attribute_word));
    reset_screen_stack();
}

std::uint8_t reverse_attribute(std::uint8_t a) {
    return reverse_attribute(a, store::colour_sets.colour_display);
}

std::uint8_t reverse_attribute(std::uint8_t a, bool colour_display) {
    // Bits 7 and 3 stay put while the two three-bit colours trade places: 1Eh becomes 69h, and 61h
    // on a colour display.
    auto r = static_cast<std::uint8_t>((a & 0x88) | ((a & 7) << 4) | ((a >> 4) & 7));
    if (colour_display) r ^= 0x08;
    return r;
}

void set_cursor(int row, int column) {
    display.cursor_column = static_cast<std::uint8_t>(column - 1);
    display.cursor_row = static_cast<std::uint8_t>(row - 1);
    platform::bios_set_cursor(display.display_page, display.cursor_row, display.cursor_column);
}

std::uint16_t get_cursor() {
    std::uint16_t position = 0, shape = 0;
    platform::bios_get_cursor(display.display_page, position, shape);
    return position;
}

void put_cursor(std::uint16_t position) {
    display.cursor_row = static_cast<std::uint8_t>(position >> 8);
    display.cursor_column = static_cast<std::uint8_t>(position & 0xFF);
    platform::bios_set_cursor(display.display_page, display.cursor_row, display.cursor_column);
}

void toggle_cursor_cell() {
    std::uint16_t position = get_cursor();
    int row = (position >> 8) + 1;
    int column = (position & 0xFF) + 1;
    if (row > screen_rows || column > screen_columns) return;
    std::uint8_t& attribute = platform::mem_byte(cell_linear(row, column) + 1);
    // Flips the colour bits but not bits 7 and 3, so a second call on the same cell restores it:
    // 07h, 70h, 07h.
    attribute ^= 0x77;
}

} // namespace qv::installer::screen
