#include "platform/terminal_writer.h"

#include "codepage/cp437.h"

#include <curses.h>

#include <algorithm>
#include <string_view>

namespace qv::platform {

namespace {

// Padding ($<n>) is for terminals at slow line speeds; nothing here waits on it.
std::string without_padding(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            // With a closing '>' the index lands on it and the loop's increment steps past, so
            // "ab$<5>c" becomes "abc". Without one the '$' is kept as ordinary text.
            const std::size_t close = s.find('>', i + 2);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string string_cap(const char* name) {
    const char* value = tigetstr(name);
    // tigetstr answers null for a capability the terminal lacks and -1 for a name that is no
    // string capability; both become the empty string, which stands for "absent" from here on.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return without_padding(value);
}

std::string expand(const std::string& pattern, long a) {
    if (pattern.empty()) return {};
    // The result lies in a buffer that belongs to ncurses and that a later call may overwrite, so
    // it is copied at once.
    const char* s = tiparm(pattern.c_str(), a);
    return s != nullptr ? std::string(s) : std::string();
}

std::string expand(const std::string& pattern, long a, long b) {
    if (pattern.empty()) return {};
    const char* s = tiparm(pattern.c_str(), a, b);
    return s != nullptr ? std::string(s) : std::string();
}

// Indexed by the PC's three colour bits; exchanging bits 0 and 2 gives the ANSI number, so 1
// becomes 4 and 3 becomes 6, while 0, 2, 5 and 7 stay.
constexpr std::array<int, 8> pc_to_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

// A monochrome display knows only these looks: invisible, reverse, underline, normal, each
// of the last three possibly intense.
cell_rendition monochrome_rendition(std::uint8_t attribute) {
    cell_rendition r;
    const int fg = attribute & 0x07;
    const int bg = (attribute >> 4) & 0x07;
    // Neither the intensity bit nor the blink bit is in these masks, so 00h, 08h, 80h and 88h all
    // come out invisible.
    if (fg == 0 && bg == 0) {
        r.invisible = true;
        return r;
    }
    if (fg == 0 && bg == 7) {
        // The intensity bit over a white background does not show on the PC's display.
        r.reverse = true;
        return r;
    }
    // 01h is underlined, 09h underlined and bold, 07h plain. Combinations with no look of their
    // own, such as 17h, also end here as normal text.
    r.underline = fg == 1 && bg == 0;
    r.bold = (attribute & 0x08) != 0;
    return r;
}

constexpr int ansi_black = 0;
constexpr int ansi_white = 7;

cell_rendition colour_rendition(std::uint8_t attribute, int colours, bool dim) {
    cell_rendition r;
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    const bool blink = (attribute & 0x80) != 0;
    if (colours >= 16) {
        // Blinking is unpleasant on a terminal; like the PC with blinking switched off, the
        // blink bit brightens the background instead.
        r.foreground = ansi_colour(fg);
        r.background = ansi_colour(bg) + (blink ? 8 : 0);
        return r;
    }
    r.background = ansi_colour(bg);
    if (fg == 8) {
        // Dark grey: half-bright white (the console's own dark grey) where the terminal has
        // half-bright, else bold black, dark grey where bold brightens. On the paper one of them
        // would vanish into (half-bright white on light grey, bold black on black), the other
        // one, and on black without half-bright plain white.
        if (dim && r.background != ansi_white) {
            r.foreground = ansi_white;
            r.dim = true;
        } else if (r.background != ansi_black) {
            r.foreground = ansi_black;
            r.bold = true;
        } else {
            r.foreground = ansi_white;
        }
        return r;
    }
    r.foreground = ansi_colour(fg & 0x07);
    r.bold = (fg & 0x08) != 0;
    // A bright colour on its own dark one is bold ink of the paper's colour, which vanishes
    // where bold does not brighten: white ink stands in (black on light grey), still bold.
    if (r.bold && r.foreground == r.background)
        r.foreground = r.background == ansi_white ? ansi_black : ansi_white;
    return r;
}

// The glyph is only a view and may point into the caps it was made from, so a look must not
// outlive them.
struct cell_look {
    std::string_view glyph;
    cell_rendition rendition;
    bool line_drawing = false; // the glyph is of the line-drawing set
};

// Frames and shades where the line-drawing set cannot draw them: + - | and a plain shade.
std::array<char, 256> make_frame_ascii() {
    std::array<char, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const char vt100 = codepage::cp437_line_drawing(static_cast<std::uint8_t>(i));
        table[i] = vt100 == 0 ? codepage::cp437_ascii(static_cast<std::uint8_t>(i))
                              : codepage::line_drawing_ascii(vt100);
    }
    return table;
}
const std::array<char, 256> frame_ascii_glyphs = make_frame_ascii();

cell_look glyph_of(std::uint8_t character, const terminal_caps& caps) {
    if (caps.utf8) return {codepage::cp437_utf8(character), {}};
    const auto vt100 = static_cast<unsigned char>(codepage::cp437_line_drawing(character));
    if (vt100 != 0 && caps.line_drawing[vt100] != 0 && !caps.line_drawing_on.empty())
        return {std::string_view(&caps.line_drawing[vt100], 1), {}, true};
    return {std::string_view(&frame_ascii_glyphs[character], 1), {}};
}

cell_look look_of(std::uint8_t character, std::uint8_t attribute, bool monochrome,
                  const terminal_caps& caps) {
    const cell_rendition r =
        attribute_rendition(attribute, monochrome, caps.colours, !caps.dim_on.empty());
    cell_look look = glyph_of(r.invisible ? ' ' : character, caps);
    if (!r.invisible) look.rendition = r;
    return look;
}

void set_rendition(terminal_pen& pen, const terminal_caps& caps, const cell_rendition& want,
                   std::string& out) {
    if (pen.rendition_known && pen.rendition == want) return;
    cell_rendition& now = pen.rendition;
    // Attributes are switched off only all together, and default colours are reached the
    // same way; everything the wanted look still needs is then set again.
    const bool reset = !pen.rendition_known || (now.bold && !want.bold) ||
                       (now.underline && !want.underline) || (now.reverse && !want.reverse) ||
                       (now.dim && !want.dim) || (now.foreground >= 0 && want.foreground < 0) ||
                       (now.background >= 0 && want.background < 0);
    if (reset) {
        out += caps.attributes_off;
        now = cell_rendition{};
        // Most terminals' attribute reset also leaves the line-drawing set.
        if (!caps.utf8)
            pen.line_drawing =
                caps.attributes_off.find(caps.line_drawing_off) != std::string::npos &&
                        !caps.line_drawing_off.empty()
                    ? 0
                    : -1;
    }
    // Colours first: an attribute string may set a colour of its own (cons25's half-bright is
    // bold black), which a colour sent after it would undo.
    if (want.foreground != now.foreground) out += caps.foreground[want.foreground];
    if (want.background != now.background) out += caps.background[want.background];
    if (want.bold && !now.bold) out += caps.bold_on;
    if (want.dim && !now.dim) out += caps.dim_on;
    if (want.underline && !now.underline) out += caps.underline_on;
    if (want.reverse && !now.reverse) out += caps.reverse_on;
    now = want;
    pen.rendition_known = true;
}

// The rendition and character set of the look, ready for its glyph.
void take_look(terminal_pen& pen, const terminal_caps& caps, const cell_look& look,
               std::string& out) {
    set_rendition(pen, caps, look.rendition, out);
    const int line_drawing = look.line_drawing ? 1 : 0;
    if (!caps.utf8 && pen.line_drawing != line_drawing) {
        out += look.line_drawing ? caps.line_drawing_on : caps.line_drawing_off;
        pen.line_drawing = line_drawing;
    }
}

void put_cell(terminal_pen& pen, const terminal_caps& caps, const cell_look& look,
              std::string& out) {
    take_look(pen, caps, look, out);
    out += look.glyph;
    ++pen.col;
    if (pen.col >= writer_columns) {
        // At the right margin terminals differ (pending wrap or not): place the cursor anew.
        pen.row = -1;
        pen.col = -1;
    }
}

// Row and column count in screen cells; the origin is added for the absolute movement only, as the
// other one is relative. The relative form works just to the right on the same row and must be
// strictly shorter to be chosen. An unknown pen position always takes the absolute form.
void move_cursor(const terminal_writer_state& state, terminal_pen& pen, const terminal_caps& caps,
                 int row, int col, std::string& out) {
    std::string move = expand(caps.cursor_to, state.origin_row + row, state.origin_col + col);
    if (pen.row == row && pen.col >= 0 && pen.col < col) {
        std::string right = expand(caps.cursor_right, col - pen.col);
        if (!right.empty() && right.size() < move.size()) move = std::move(right);
    }
    out += move;
    pen.row = row;
    pen.col = col;
}

// Whether the cell is the terminal's bottom-right one on a terminal that scrolls when it is
// printed.
bool scrolls_when_printed(const terminal_writer_state& state, const terminal_caps& caps, int row,
                          int col) {
    return caps.auto_margins && !caps.wrap_deferred && col > 0 &&
           state.origin_row + row == state.terminal_rows - 1 &&
           state.origin_col + col == state.terminal_columns - 1;
}

// The bottom-right cell printed one column left, then pushed into place by inserting the cell
// that belongs there in front of it; the cursor never reaches the margin. Left unpainted on a
// terminal that cannot insert.
void put_last_cell(const terminal_writer_state& state, terminal_pen& pen, const terminal_caps& caps,
                   const cell_look& last, const cell_look& before, int row, int col,
                   std::string& out) {
    std::string insert = caps.insert_one;
    if (insert.empty()) insert = expand(caps.insert_count, 1);
    const bool insert_mode =
        insert.empty() && !caps.insert_mode_on.empty() && !caps.insert_mode_off.empty();
    if (insert.empty() && !insert_mode) return;
    if (pen.row != row || pen.col != col - 1) move_cursor(state, pen, caps, row, col - 1, out);
    put_cell(pen, caps, last, out);
    move_cursor(state, pen, caps, row, col - 1, out);
    take_look(pen, caps, before, out);
    out += insert_mode ? caps.insert_mode_on : insert;
    out += before.glyph;
    if (insert_mode) out += caps.insert_mode_off;
    pen.col = col;
}

// A blank after a cleared screen needs no drawing.
bool is_cleared_look(const cell_look& look) {
    // colour_rendition sets both colours in every case, so blanks of a colour screen never match
    // and are drawn. The skip serves plain and invisible blanks of the monochrome looks.
    return look.glyph == " " && look.rendition == cell_rendition{};
}

// Longest gap of unchanged cells that is drawn again rather than moved over: no cursor
// movement is longer than this many cells.
constexpr int longest_bridge = 8;

} // namespace

bool load_terminal_caps(terminal_caps& caps) {
    caps = terminal_caps{};
    caps.cursor_to = string_cap("cup");
    if (caps.cursor_to.empty()) return false;
    const int colours = tigetnum("colors");
    caps.colours = colours > 0 ? colours : 0;
    caps.cursor_right = string_cap("cuf");
    caps.erase_screen = string_cap("clear");
    caps.attributes_off = string_cap("sgr0");
    caps.bold_on = string_cap("bold");
    caps.underline_on = string_cap("smul");
    caps.reverse_on = string_cap("rev");
    caps.cursor_hide = string_cap("civis");
    caps.cursor_show = string_cap("cnorm");
    caps.bell_ring = string_cap("bel");
    caps.screen_leave = string_cap("rmcup");
    caps.dim_on = string_cap("dim");
    caps.line_drawing_on = string_cap("smacs");
    caps.line_drawing_off = string_cap("rmacs");
    caps.line_drawing_enable = string_cap("enacs");
    caps.line_drawing_needs_utf8 = tigetnum("U8") > 0;
    caps.auto_margins = tigetflag("am") > 0;
    caps.wrap_deferred = tigetflag("xenl") > 0;
    caps.insert_one = string_cap("ich1");
    caps.insert_count = string_cap("ich");
    caps.insert_mode_on = string_cap("smir");
    caps.insert_mode_off = string_cap("rmir");
    const std::string pairs = string_cap("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const auto vt100 = static_cast<unsigned char>(pairs[i]);
        if (vt100 < caps.line_drawing.size()) caps.line_drawing[vt100] = pairs[i + 1];
    }
    const std::string setaf = string_cap("setaf");
    const std::string setab = string_cap("setab");
    if (setaf.empty() || setab.empty()) caps.colours = 0;
    const int expanded = caps.colours >= 16 ? 16 : caps.colours >= 8 ? 8 : 0;
    for (int i = 0; i < expanded; ++i) {
        caps.foreground[i] = expand(setaf, i);
        caps.background[i] = expand(setab, i);
    }
    return true;
}

void set_terminal_utf8(terminal_caps& caps, bool utf8) {
    caps.utf8 = utf8;
    if (utf8 || !caps.line_drawing_needs_utf8) return;
    caps.line_drawing_on.clear();
    caps.line_drawing_off.clear();
    caps.line_drawing_enable.clear();
    caps.line_drawing.fill(0);
}

// Only the low three bits are mapped and the intensity bit is carried over: 9 becomes 12 and 14
// becomes 11. Higher bits are ignored.
int ansi_colour(int pc_colour) {
    return pc_to_ansi[pc_colour & 7] + (pc_colour & 8);
}

cell_rendition attribute_rendition(std::uint8_t attribute, bool monochrome, int colours, bool dim) {
    if (monochrome || colours < 8) return monochrome_rendition(attribute);
    return colour_rendition(attribute, colours, dim);
}

// The origin and the first row return to 0 as well, and must be set again where they should
// differ.
void reset_terminal_writer(terminal_writer_state& state) {
    state = terminal_writer_state{};
}

void set_writer_origin(terminal_writer_state& state, int row, int col) {
    if (state.origin_row == row && state.origin_col == col) return;
    state.origin_row = row;
    state.origin_col = col;
    // The pen's row and column count from the old origin and no longer fit; the repaint forced
    // here sets them afresh.
    state.shown_valid = false;
}

void set_writer_first_row(terminal_writer_state& state, int first_row) {
    if (state.first_row == first_row) return;
    state.first_row = first_row;
    state.shown_valid = false;
}

bool screen_row_is_blank(std::span<const std::uint8_t, writer_screen_bytes> cells, int row,
                         bool monochrome, int colours) {
    for (int col = 0; col < writer_columns; ++col) {
        const std::size_t at = static_cast<std::size_t>(row * writer_columns + col) * 2;
        const std::uint8_t character = cells[at];
        // Half-bright or not, the background is the same.
        const cell_rendition r = attribute_rendition(cells[at + 1], monochrome, colours, true);
        if (r.invisible) continue;
        const bool no_ink = character == 0x00 || character == ' ' || character == 0xFF;
        if (!no_ink || r.reverse || r.underline || r.background > 0) return false;
    }
    return true;
}

void set_writer_terminal_size(terminal_writer_state& state, int rows, int columns) {
    state.terminal_rows = rows;
    state.terminal_columns = columns;
}

// An odd cell left over goes to the right or the bottom: 80 columns on a terminal of 101 start at
// column 10.
int centred_origin(int terminal_extent, int screen_extent) {
    return terminal_extent > screen_extent ? (terminal_extent - screen_extent) / 2 : 0;
}

void write_screen(terminal_writer_state& state, const terminal_caps& caps,
                  std::span<const std::uint8_t, writer_screen_bytes> cells, bool monochrome,
                  int cursor_row, int cursor_col, bool cursor_visible, std::string& out) {
    const bool repaint = !state.shown_valid || state.shown_monochrome != monochrome;
    const bool cleared = repaint && !caps.erase_screen.empty();
    terminal_pen& pen = state.pen;
    if (repaint) {
        pen.rendition_known = false;
        set_rendition(pen, caps, cell_rendition{}, out);
        out += caps.erase_screen;
        // The erase leaves the terminal's cursor at its top left, which is the screen's only
        // when the screen stands there.
        const bool at_origin =
            cleared && state.origin_row + state.first_row == 0 && state.origin_col == 0;
        pen.row = at_origin ? state.first_row : -1;
        pen.col = at_origin ? 0 : -1;
    }

    const auto look_at = [&](int row, int col) {
        const std::size_t at = static_cast<std::size_t>(row * writer_columns + col) * 2;
        return look_of(cells[at], cells[at + 1], monochrome, caps);
    };
    constexpr std::size_t row_bytes = writer_columns * 2;
    for (int row = state.first_row; row < writer_rows; ++row) {
        const std::size_t row_at = static_cast<std::size_t>(row) * row_bytes;
        const bool row_changed =
            repaint || !std::equal(cells.begin() + row_at, cells.begin() + row_at + row_bytes,
                                   state.shown.begin() + row_at);
        if (!row_changed) continue;
        for (int col = 0; col < writer_columns; ++col) {
            const std::size_t at = row_at + static_cast<std::size_t>(col) * 2;
            if (!repaint && cells[at] == state.shown[at] && cells[at + 1] == state.shown[at + 1])
                continue;
            const cell_look look = look_at(row, col);
            if (cleared && is_cleared_look(look)) continue;
            if (scrolls_when_printed(state, caps, row, col)) {
                put_last_cell(state, pen, caps, look, look_at(row, col - 1), row, col, out);
                continue;
            }
            if (pen.row != row || pen.col != col) {
                // Over a short gap of cells the terminal already shows, drawing them again
                // can be shorter than a cursor movement.
                std::string bridge;
                terminal_pen bridged = pen;
                if (pen.row == row && pen.col >= 0 && pen.col < col &&
                    col - pen.col <= longest_bridge) {
                    for (int k = pen.col; k < col; ++k)
                        put_cell(bridged, caps, look_at(row, k), bridge);
                }
                std::string move;
                terminal_pen moved = pen;
                move_cursor(state, moved, caps, row, col, move);
                if (!bridge.empty() && bridge.size() <= move.size()) {
                    out += bridge;
                    pen = bridged;
                } else {
                    out += move;
                    pen = moved;
                }
            }
            put_cell(pen, caps, look, out);
        }
    }
    std::copy(cells.begin(), cells.end(), state.shown.begin());
    state.shown_valid = true;
    state.shown_monochrome = monochrome;

    const bool on_screen = cursor_row >= state.first_row && cursor_row < writer_rows &&
                           cursor_col >= 0 && cursor_col < writer_columns;
    if (cursor_visible && on_screen) {
        if (pen.row != cursor_row || pen.col != cursor_col)
            move_cursor(state, pen, caps, cursor_row, cursor_col, out);
        if (state.cursor_shown != 1) out += caps.cursor_show;
        state.cursor_shown = 1;
    } else {
        if (state.cursor_shown != 0) out += caps.cursor_hide;
        state.cursor_shown = 0;
    }
}

} // namespace qv::platform
