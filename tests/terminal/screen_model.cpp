/*
 * Plays the terminal for the writer's output and works out the picture that output should give.
 * model_feed splits the bytes into escape sequences, control bytes and UTF-8 characters; sequences
 * change the cursor, modes and pen, and characters are stored with the current pen in the cell
 * under the cursor. All state is in the screen_model passed along, so output may be fed in several
 * calls, but no sequence or character may be split between two of them. Anything unsupported is
 * recorded in `error`, often with parsing going on, so a test has to look there too.
 * expected_screen does not use the model's state, so its result can be compared with the model's
 * cells.
 */
#include "screen_model.h"

#include "codepage/cp437.h"
#include "codepage/utf8.h"

#include <vector>

using namespace qv::codepage;
using namespace qv::platform;

namespace {

// Keeps the first message only, since later faults may just follow from the first.
void fail(screen_model& m, const std::string& what) {
    if (m.error.empty()) m.error = what;
}

// Parameters take effect from left to right, so 0;1;37 resets the pen before setting bold and
// white. An empty list is a reset as well.
void apply_sgr(screen_model& m, const std::vector<int>& params) {
    ++m.attribute_sequences;
    if (params.empty()) {
        m.pen = cell_rendition{};
        return;
    }
    for (const int p : params) {
        if (p == 0)
            m.pen = cell_rendition{};
        else if (p == 1)
            m.pen.bold = true;
        else if (p == 2)
            m.pen.dim = true;
        else if (p == 4)
            m.pen.underline = true;
        else if (p == 7)
            m.pen.reverse = true;
        else if (p >= 30 && p <= 37)
            m.pen.foreground = p - 30;
        else if (p >= 90 && p <= 97)
            m.pen.foreground = p - 90 + 8;
        else if (p >= 40 && p <= 47)
            m.pen.background = p - 40;
        else if (p >= 100 && p <= 107)
            m.pen.background = p - 100 + 8;
        else if (p == 10)
            continue; // the primary font (ansi's attribute reset)
        else if (p == 39)
            m.pen.foreground = -1;
        else if (p == 49)
            m.pen.background = -1;
        else
            fail(m, "unknown rendition " + std::to_string(p));
    }
}

// Shifts the cursor's cell and those right of it `count` places right (the last ones fall off
// the row) and puts blanks in their place; the cursor stays.
void insert_blanks(screen_model& m, int count) {
    // The index is not checked here: callers make sure that row and column lie on the screen.
    const std::size_t start = static_cast<std::size_t>(m.row * writer_columns);
    // Goes from right to left because each cell is filled from one further left, which must still
    // hold its old content. With the cursor in column 10 and a count of 2, cell 79 takes 77, cell
    // 12 takes 10, and 11 and 10 become blank.
    for (int c = writer_columns - 1; c >= m.col; --c) {
        model_cell& cell = m.cells[start + static_cast<std::size_t>(c)];
        cell = c - count >= m.col ? m.cells[start + static_cast<std::size_t>(c - count)]
                                  : model_cell{U' ', {-1, m.pen.background}};
    }
    m.wrap_pending = false;
}

void apply_csi(screen_model& m, bool private_mode, const std::vector<int>& params, char final) {
    // A parameter that is missing or 0 takes the fallback, so a bare H means row 1, column 1.
    const auto param = [&](std::size_t i, int fallback) {
        return i < params.size() && params[i] != 0 ? params[i] : fallback;
    };
    if (private_mode) {
        // The cursor's shape (linux, cons25): nothing on the screen changes.
        if (final == 'c' || final == 'C') return;
        if ((final == 'h' || final == 'l') && !params.empty()) {
            for (const int p : params) {
                // Only mode 25, the visible cursor, is tracked; other private modes, such as 1049
                // for the alternate screen, are accepted without effect.
                if (p == 25) m.cursor_on = final == 'h';
            }
            return;
        }
        fail(m, std::string("unknown private sequence ") + final);
        return;
    }
    switch (final) {
    case 'h':
    case 'l':
        // Mode 4 is insert mode, and it is accepted only as the single parameter.
        if (params.size() == 1 && params[0] == 4) {
            m.insert_mode = final == 'h';
            return;
        }
        fail(m, std::string("unknown mode ") + final);
        return;
    case '@': {
        if (m.row < 0 || m.row >= writer_rows || m.col < 0 || m.col >= writer_columns) {
            fail(m, "insertion outside the screen");
            return;
        }
        insert_blanks(m, param(0, 1));
        return;
    }
    case 'H':
        // Turns the terminal's position, counted from 1, into the screen's, counted from 0. With
        // the origin at row 2, column 10, the position 3;11 becomes 0, 0. The result may lie
        // outside the screen; that is a fault only once something is written or inserted there.
        m.row = param(0, 1) - 1 - m.origin_row;
        m.col = param(1, 1) - 1 - m.origin_col;
        m.wrap_pending = false;
        return;
    case 'C':
        m.col += param(0, 1);
        m.wrap_pending = false;
        if (m.col >= writer_columns) m.col = writer_columns - 1;
        return;
    case 'J':
        // From the terminal's top left, erasing to the end erases everything.
        if (param(0, 0) != 2 && !(m.row == -m.origin_row && m.col == -m.origin_col)) {
            fail(m, "partial erase");
            return;
        }
        // Erasing fills with the current background, as terminals with bce do.
        for (model_cell& c : m.cells) c = model_cell{U' ', {-1, m.pen.background}};
        return;
    case 'm': apply_sgr(m, params); return;
    default: fail(m, std::string("unknown sequence ") + final);
    }
}

// Stores one character and moves the cursor. After the last column of a terminal that defers the
// wrap, more text is a fault until the cursor is placed again.
void put_glyph(screen_model& m, char32_t glyph) {
    if (m.wrap_pending || m.row < 0 || m.row >= writer_rows || m.col < 0 ||
        m.col >= writer_columns) {
        fail(m, "text written outside the screen or past the margin");
        return;
    }
    // The row has to move before the character is stored, or the old character under the cursor
    // would be lost.
    if (m.insert_mode) insert_blanks(m, 1);
    const std::size_t at = static_cast<std::size_t>(m.row * writer_columns + m.col);
    m.cells[at] = {glyph, m.pen};
    // Set even when the cell already held the same character, so needless redrawing shows up.
    m.written[at] = true;
    ++m.glyphs;
    if (m.col < writer_columns - 1) {
        ++m.col;
        return;
    }
    if (!m.wraps_at_once) {
        // The cursor stays in the last column; the flag alone tells that this column has been
        // printed.
        m.wrap_pending = true;
        return;
    }
    // The cursor goes on to the next row at once; from the terminal's bottom row, the terminal
    // scrolls.
    if (m.origin_row + m.row >= m.terminal_rows - 1 &&
        m.origin_col + m.col >= m.terminal_columns - 1) {
        fail(m, "the terminal scrolled");
        return;
    }
    ++m.row;
    // The terminal's left edge in the screen's columns: 0 when the screen starts there, negative
    // when it is centred in a wider terminal.
    m.col = -m.origin_col;
}

} // namespace

void model_feed(screen_model& m, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B) {
            if (i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
                // Character set designation: 0 the line-drawing set, B (or any other) text.
                (bytes[i + 1] == '(' ? m.g0_line_drawing : m.g1_line_drawing) = bytes[i + 2] == '0';
                i += 3;
                continue;
            }
            // A character set designation cut off before its third byte also ends up here as a
            // fault.
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                fail(m, "unknown escape");
                return;
            }
            i += 2;
            bool private_mode = false;
            if (i < bytes.size() && (bytes[i] == '?' || bytes[i] == '=')) {
                private_mode = true;
                ++i;
            }
            // Digits build up the last entry, and a semicolon with no number before it adds a 0:
            // 1;37 gives {1, 37} and ;5 gives {0, 5}.
            std::vector<int> params;
            bool in_number = false;
            while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
                if (bytes[i] == ';') {
                    if (!in_number) params.push_back(0);
                    in_number = false;
                } else {
                    if (!in_number) params.push_back(0);
                    in_number = true;
                    params.back() = params.back() * 10 + (bytes[i] - '0');
                }
                ++i;
            }
            // The final byte is read next, so the input must not end before it.
            if (i >= bytes.size()) {
                fail(m, "sequence cut off");
                return;
            }
            apply_csi(m, private_mode, params, bytes[i]);
            ++i;
            continue;
        }
        if (c == 0x0C) {
            // Form feed: the Sun console's clear, which homes the cursor.
            for (model_cell& cell : m.cells) cell = model_cell{U' ', {-1, m.pen.background}};
            m.row = -m.origin_row;
            m.col = -m.origin_col;
            m.wrap_pending = false;
            ++i;
            continue;
        }
        // Shift out (0x0E) brings G1 into use and shift in (0x0F) goes back to G0.
        if (c == 0x0E || c == 0x0F) {
            m.shifted_out = c == 0x0E;
            ++i;
            continue;
        }
        // Carriage return, line feed and backspace are faults too: the model expects the cursor to
        // be moved by sequences.
        if (c < 0x20 || c == 0x7F) {
            fail(m, "control byte " + std::to_string(c));
            ++i;
            continue;
        }
        const utf8_char glyph = decode_utf8(bytes.substr(i));
        if (glyph.status == utf8_status::truncated) {
            fail(m, "UTF-8 cut off");
            return;
        }
        if (glyph.status == utf8_status::invalid) {
            fail(m, "broken UTF-8");
            // The loop gets past broken bytes by this length alone, so it must not be 0.
            i += glyph.length;
            continue;
        }
        const bool line_drawing = m.shifted_out ? m.g1_line_drawing : m.g0_line_drawing;
        // Only ASCII is translated by the line-drawing set; a character without a drawing in it is
        // shown as itself.
        if (line_drawing && glyph.code_point < 0x80) {
            const char32_t drawn = line_drawing_glyph(static_cast<char>(glyph.code_point));
            put_glyph(m, drawn != 0 ? drawn : glyph.code_point);
        } else {
            put_glyph(m, glyph.code_point);
        }
        i += glyph.length;
    }
}

// Cells, cursor, pen and error stay as they are. Called between two feeds, it lets a test count
// only what the second one drew.
void model_clear_marks(screen_model& m) {
    m.written.fill(false);
    m.glyphs = 0;
    m.attribute_sequences = 0;
}

char32_t line_drawing_glyph(char c) {
    switch (c) {
    case 'a': return U'\u2592';
    case 'j': return U'\u2518';
    case 'k': return U'\u2510';
    case 'l': return U'\u250C';
    case 'm': return U'\u2514';
    case 'n': return U'\u253C';
    case 'q': return U'\u2500';
    case 't': return U'\u251C';
    case 'u': return U'\u2524';
    case 'v': return U'\u2534';
    case 'w': return U'\u252C';
    case 'x': return U'\u2502';
    case '0': return U'\u2588';
    default: return 0;
    }
}

std::array<model_cell, writer_rows * writer_columns>
expected_screen(std::span<const std::uint8_t, writer_screen_bytes> cells, bool monochrome,
                int colours, const terminal_caps* text_caps) {
    std::array<model_cell, writer_rows * writer_columns> screen{};
    for (std::size_t i = 0; i < screen.size(); ++i) {
        // Each cell is two bytes, the character and then its attribute: cell 80, the first of the
        // second row, is at 160 and 161.
        const cell_rendition r =
            attribute_rendition(cells[i * 2 + 1], monochrome, colours,
                                text_caps == nullptr || !text_caps->dim_on.empty());
        const std::uint8_t c = cells[i * 2];
        char32_t glyph = cp437_code_points[c];
        if (text_caps != nullptr && !text_caps->utf8) {
            const auto vt100 = static_cast<unsigned char>(cp437_line_drawing(c));
            // Drawing needs a VT100 character for the byte, the terminal's own code for that
            // character and a sequence that turns the set on. If one is missing, ASCII stands in,
            // as '-' for 0xC4.
            const bool drawable = vt100 != 0 && text_caps->line_drawing[vt100] != 0 &&
                                  !text_caps->line_drawing_on.empty();
            const char ascii =
                vt100 != 0 ? line_drawing_ascii(static_cast<char>(vt100)) : cp437_ascii(c);
            // The terminal's own code is looked up, not the VT100 character, as the two may
            // differ.
            glyph = drawable ? line_drawing_glyph(text_caps->line_drawing[vt100])
                             : static_cast<char32_t>(static_cast<unsigned char>(ascii));
        }
        // An invisible cell is expected as a plain blank in default colours, whatever its
        // character and attribute.
        if (r.invisible)
            screen[i] = model_cell{};
        else
            screen[i] = {glyph, r};
    }
    return screen;
}
