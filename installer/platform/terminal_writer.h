// The terminal screen writer: keeps a copy of what the terminal shows and turns the 80 x 25
// cells of PC video memory into the bytes that bring the terminal up to date, sending only
// the cells that changed and an attribute sequence only where the attribute changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/text_screen.h"

namespace qv::platform {

inline constexpr int writer_rows = formats::screen_rows;
inline constexpr int writer_columns = formats::screen_columns;
inline constexpr std::size_t writer_screen_bytes = formats::screen_bytes;

// What the writer uses of a terminal, taken from its terminfo entry. Parametrised strings
// (cursor_to, cursor_right) are kept as templates; colours are expanded beforehand.
struct terminal_caps {
    // 16 or more: sixteen colours; 8 to 15: eight colours with bold for intensity; fewer:
    // the terminal is treated like a monochrome display.
    int colours = 0;
    std::string cursor_to;      // template: row, column (0-based)
    std::string cursor_right;   // template: count; empty when the terminal lacks it
    std::string erase_screen;   // also homes the cursor
    std::string attributes_off; // back to the default rendition
    std::string bold_on;
    std::string underline_on;
    std::string reverse_on;
    std::string cursor_hide;
    std::string cursor_show;
    std::string bell_ring;
    std::string screen_leave;                 // back from the full-screen (alternate) mode, if any
    std::string dim_on;                       // half-bright; empty when the terminal lacks it
    std::array<std::string, 16> foreground{}; // by ANSI colour number
    std::array<std::string, 16> background{};
    // Whether the terminal takes UTF-8 (the locale says so, not terminfo). Without it, frames
    // and shades are drawn with the line-drawing set and every other glyph in plain ASCII.
    bool utf8 = true;
    std::string line_drawing_on;     // smacs
    std::string line_drawing_off;    // rmacs
    std::string line_drawing_enable; // enacs, sent once before the set is used
    // By VT100 line-drawing character: what the terminal takes for it in the set; 0 where
    // it has none (acsc).
    std::array<char, 128> line_drawing{};
    // U8: in its UTF-8 mode the terminal ignores the switch to the line-drawing set (the Linux
    // console); outside a UTF-8 locale frames and shades are then drawn in ASCII.
    bool line_drawing_needs_utf8 = false;
    // am without xenl: printing the last column wraps at once, so printing the terminal's
    // bottom-right cell scrolls it. That cell is printed one column left and shifted into place
    // by an insertion (ich1, ich, or smir and rmir); without any, it is left unpainted.
    bool auto_margins = false;
    bool wrap_deferred = false;
    std::string insert_one;      // ich1
    std::string insert_count;    // ich, template: count
    std::string insert_mode_on;  // smir
    std::string insert_mode_off; // rmir
};

// Sets whether the terminal takes UTF-8 (the locale's say) and what follows from it for the
// line-drawing set.
void set_terminal_utf8(terminal_caps& caps, bool utf8);

// Reads the entry ncurses has loaded (newterm or setupterm). False when the terminal cannot
// place its cursor, which the writer needs. `utf8` is left true.
bool load_terminal_caps(terminal_caps& caps);

// The ANSI colour number of a PC colour 0-15: the PC counts blue, green, red where ANSI counts
// red, green, blue, so blue and red swap, and so do cyan and brown (yellow).
int ansi_colour(int pc_colour);

// How one attribute byte looks on the terminal.
struct cell_rendition {
    int foreground = -1; // ANSI colour number; -1 is the terminal's default
    int background = -1;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool invisible = false; // the cell is drawn as a blank in the default rendition
    bool dim = false;       // half-bright: dark grey on terminals of eight colours
    bool operator==(const cell_rendition&) const = default;
};

// `dim`: the terminal has half-bright, which on eight colours draws dark grey. Without it dark
// grey is bold black; either way a foreground never takes its background's colour where the
// PC's two colours differ.
cell_rendition attribute_rendition(std::uint8_t attribute, bool monochrome, int colours, bool dim);

// The terminal's drawing position and rendition, as far as they are known.
struct terminal_pen {
    cell_rendition rendition{};
    bool rendition_known = false;
    int row = -1; // -1: unknown
    int col = -1;
    int line_drawing = -1; // the line-drawing set: -1 unknown, 0 off, 1 on
};

struct terminal_writer_state {
    std::array<std::uint8_t, writer_screen_bytes> shown{}; // the cells the terminal shows
    bool shown_valid = false;                              // false: unknown, repaint everything
    bool shown_monochrome = false;
    terminal_pen pen{};    // row and column in the PC screen's cells
    int cursor_shown = -1; // -1 unknown, 0 hidden, 1 visible
    int origin_row = 0;    // the terminal's row and column of the screen's top-left cell
    int origin_col = 0;
    int first_row = 0; // the rows above it are not shown (a terminal one row short)
    // The terminal's size, for its bottom-right cell; 0: unknown, no cell is taken for it.
    int terminal_rows = 0;
    int terminal_columns = 0;
};

// Forgets what the terminal shows, so the next write repaints it from a cleared screen.
void reset_terminal_writer(terminal_writer_state& state);
// Where the screen's top-left cell stands on the terminal (0-based); a new place repaints the
// whole terminal.
void set_writer_origin(terminal_writer_state& state, int row, int col);
// Leaves out the screen's rows above `first_row`; the terminal's top row then shows that row.
// A change repaints the whole terminal.
void set_writer_first_row(terminal_writer_state& state, int first_row);
// The terminal's rows and columns.
void set_writer_terminal_size(terminal_writer_state& state, int rows, int columns);
// The place that centres the screen on a terminal of that size (the top left when it is not
// larger).
int centred_origin(int terminal_extent, int screen_extent);

// Whether a row of cells shows nothing: every cell a blank (or invisible) without a background,
// underline or reverse, so leaving the row out of the picture loses nothing.
bool screen_row_is_blank(std::span<const std::uint8_t, writer_screen_bytes> cells, int row,
                         bool monochrome, int colours);

// Appends to `out` the bytes that make the terminal show `cells` (character, attribute, row by
// row) with the cursor at the 0-based row and column; a cursor outside the screen is hidden.
void write_screen(terminal_writer_state& state, const terminal_caps& caps,
                  std::span<const std::uint8_t, writer_screen_bytes> cells, bool monochrome,
                  int cursor_row, int cursor_col, bool cursor_visible, std::string& out);

} // namespace qv::platform
