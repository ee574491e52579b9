#include "platform/terminal_writer.h"

#include "screen_model.h"

#include <gtest/gtest.h>

#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

using namespace qv::platform;

namespace {

// The capabilities of a terminal type from the terminfo database, as the front end loads them.
terminal_caps caps_for(const char* type) {
    terminal_caps caps;
    // Opened on /dev/null so that setting up a terminal type cannot touch the terminal the tests
    // run on.
    const int fd = ::open("/dev/null", O_WRONLY);
    int error = 0;
    // Given a place for the error code, setupterm returns on an unknown type; with a null pointer
    // it would end the test program.
    if (setupterm(type, fd, &error) == OK) {
        // The capabilities have to be read before del_curterm, which frees the entry that
        // setupterm made current.
        EXPECT_TRUE(load_terminal_caps(caps)) << type;
        del_curterm(cur_term);
    } else {
        // This failure does not stop the test: the caller goes on with default capabilities, so
        // later mismatches may follow from it.
        ADD_FAILURE() << "no terminfo entry for " << type;
    }
    ::close(fd);
    return caps;
}

using screen_cells = std::array<std::uint8_t, writer_screen_bytes>;

// Characters lie at even offsets and their attributes right after them, hence the step of two.
screen_cells filled(std::uint8_t character, std::uint8_t attribute) {
    screen_cells cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = character;
        cells[i + 1] = attribute;
    }
    return cells;
}

// Row and column count from 0 and are not checked, so the caller must stay within the screen. Row
// 2, column 3 gives (2 * 80 + 3) * 2 = 326 for the character and 327 for the attribute.
void put(screen_cells& cells, int row, int col, std::uint8_t character, std::uint8_t attribute) {
    const std::size_t at = static_cast<std::size_t>(row * writer_columns + col) * 2;
    cells[at] = character;
    cells[at + 1] = attribute;
}

TEST(TerminalWriter, PcColoursMapToAnsiColours) {
    // Blue and red trade places, and so do cyan and brown; intensity adds 8.
    const std::array<int, 16> expected = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // The PC keeps blue in bit 0 and red in bit 2, ANSI the other way round: 6 (110) becomes 3
    // (011), and 12, bright red, becomes 8 + 1 = 9.
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_colour(pc), expected[pc]) << pc;
}

struct rendition_case {
    std::uint8_t attribute;
    // The tables fill this by position: foreground, background, bold, underline, reverse,
    // invisible, dim. Values left out keep their defaults, so the order of the members in
    // cell_rendition matters here.
    cell_rendition rendition;
};

void expect_renditions(std::span<const rendition_case> cases, bool monochrome, int colours,
                       bool dim = true) {
    for (const rendition_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(c.attribute));
        const cell_rendition r = attribute_rendition(c.attribute, monochrome, colours, dim);
        EXPECT_EQ(r.foreground, c.rendition.foreground);
        EXPECT_EQ(r.background, c.rendition.background);
        EXPECT_EQ(r.bold, c.rendition.bold);
        EXPECT_EQ(r.underline, c.rendition.underline);
        EXPECT_EQ(r.reverse, c.rendition.reverse);
        EXPECT_EQ(r.invisible, c.rendition.invisible);
        EXPECT_EQ(r.dim, c.rendition.dim);
    }
}

// The low four bits give the foreground and the high four the background, each mapped to ANSI
// order. 1Eh has foreground 14, which becomes 11, and background 1, which becomes 4.
TEST(TerminalWriter, SixteenColourRenditions) {
    const rendition_case cases[] = {
        {0x07, {7, 0}},
        {0x01, {4, 0}},
        {0x04, {1, 0}},
        {0x03, {6, 0}},
        {0x06, {3, 0}},
        {0x10, {0, 4}},
        {0x40, {0, 1}},
        {0x30, {0, 6}},
        {0x60, {0, 3}},
        {0x1E, {11, 4}},
        {0x4F, {15, 1}},
        {0x78, {8, 7}},
        {0x09, {12, 0}},
        {0x0C, {9, 0}},
        // Blinking shows as a bright background.
        {0x87, {7, 8}},
        {0x9F, {15, 12}},
        {0xF0, {0, 15}},
    };
    expect_renditions(cases, false, 256);
    // Sixteen colours are enough for every attribute, so a terminal with 256 must give the same
    // results.
    expect_renditions(cases, false, 16);
}

TEST(TerminalWriter, EightColourRenditionsUseBoldForIntensity) {
    const rendition_case common[] = {
        {0x07, {7, 0}},
        {0x0F, {7, 0, true}},
        {0x1E, {3, 4, true}},
        {0x09, {4, 0, true}},
        {0x0C, {1, 0, true}},
        {0x36, {3, 6}},
        // Dark grey on light grey: bold black, as half-bright white would be white on white.
        {0x78, {0, 7, true}},
        // A bright colour on its own dark one: bold white (black on light grey) stands in for
        // ink of the paper's colour.
        {0x19, {7, 4, true}},
        {0x4C, {7, 1, true}},
        {0x7F, {0, 7, true}},
        // The blink bit is not shown: neither blinking nor a bright background exists here.
        {0x87, {7, 0}},
        // Ink and paper of one colour stay so: the PC shows nothing there either.
        {0xC4, {1, 1}},
        {0x44, {1, 1}},
    };
    expect_renditions(common, false, 8, true);
    expect_renditions(common, false, 8, false);
    // Dark grey elsewhere: half-bright white where the terminal has half-bright...
    const rendition_case with_dim[] = {
        {0x08, {7, 0, false, false, false, false, true}},
        {0x18, {7, 4, false, false, false, false, true}},
    };
    expect_renditions(with_dim, false, 8, true);
    // ... else bold black, and on black plain white.
    const rendition_case without_dim[] = {
        {0x08, {7, 0}},
        {0x18, {0, 4, true}},
        {0x48, {0, 1, true}},
    };
    expect_renditions(without_dim, false, 8, false);
}

// On eight colours no cell gets ink of its paper's colour unless the PC's two colours are the
// same: every attribute, on terminals with and without half-bright.
TEST(TerminalWriter, InkNeverTakesThePapersColour) {
    for (const char* type : {"ansi", "cons25", "linux", "xterm"}) {
        SCOPED_TRACE(type);
        const terminal_caps caps = caps_for(type);
        ASSERT_EQ(caps.colours, 8);
        for (int attribute = 0; attribute < 256; ++attribute) {
            SCOPED_TRACE(attribute);
            const cell_rendition r = attribute_rendition(static_cast<std::uint8_t>(attribute),
                                                         false, caps.colours, !caps.dim_on.empty());
            const int ink = attribute & 0x0F;
            const int paper = (attribute >> 4) & 0x07;
            if (ink != paper) {
                EXPECT_NE(r.foreground, r.background);
            }
        }
    }
}

TEST(TerminalWriter, MonochromeRules) {
    // A colour of -1 means that none is set; monochrome cells differ only in their other
    // properties.
    const cell_rendition invisible{-1, -1, false, false, false, true};
    const cell_rendition reverse{-1, -1, false, false, true};
    const cell_rendition underline{-1, -1, false, true};
    const cell_rendition bright_underline{-1, -1, true, true};
    const cell_rendition normal{};
    const cell_rendition intense{-1, -1, true};
    // The special cases ignore blink but need both colours to match: 70h is reverse while 71h and
    // 77h are normal, and 01h is underlined while 02h is not. Intensity adds bold to underlined
    // and normal cells, but changes nothing for invisible or reverse ones.
    const rendition_case cases[] = {
        {0x00, invisible}, {0x08, invisible}, {0x80, invisible},        {0x88, invisible},
        {0x70, reverse},   {0xF0, reverse},   {0x78, reverse},          {0xF8, reverse},
        {0x01, underline}, {0x81, underline}, {0x09, bright_underline}, {0x07, normal},
        {0x0F, intense},   {0x87, normal},    {0x71, normal},           {0x17, normal},
        {0x1E, intense},   {0x77, normal},    {0x02, normal},           {0x8F, intense},
    };
    // The monochrome flag wins over the number of colours.
    expect_renditions(cases, true, 256);
    // A terminal without colours shows even a colour screen by the same rules.
    expect_renditions(cases, false, 2);
}

// The first call paints the whole screen and fills the state. Its output is cleared away, so the
// exact strings below belong to the later calls alone.
TEST(TerminalWriter, OneChangedCellSendsMoveRenditionAndGlyph) {
    const terminal_caps caps = caps_for("xterm-256color");
    terminal_writer_state state;
    screen_cells cells = filled(' ', 0x07);
    std::string out;
    write_screen(state, caps, cells, false, 0, 0, false, out);

    put(cells, 2, 3, 'A', 0x14); // red on blue
    out.clear();
    write_screen(state, caps, cells, false, 0, 0, false, out);
    // Terminal positions count from 1, so row 2, column 3 is sent as 3;4. In 14h, foreground 4
    // maps to 1 (31) and background 1 to 4 (44). The cursor is hidden, so no move back to its
    // position follows the glyph.
    EXPECT_EQ(out, "\x1b[3;4H\x1b[31m\x1b[44mA");

    put(cells, 2, 4, 0xB0, 0x14); // the next cell: no move, no rendition
    out.clear();
    write_screen(state, caps, cells, false, 0, 0, false, out);
    // The glyph can stand alone because the state knows that the terminal's cursor already waits
    // behind the A with the right colours. B0h is the light shade, U+2591.
    EXPECT_EQ(out, "\u2591");
}

TEST(TerminalWriter, EightColoursTurnBoldOffWithAReset) {
    const terminal_caps caps = caps_for("xterm");
    ASSERT_EQ(caps.colours, 8);
    terminal_writer_state state;
    screen_cells cells = filled(' ', 0x07);
    std::string out;
    write_screen(state, caps, cells, false, 0, 0, false, out);

    put(cells, 0, 10, 'X', 0x1C); // bright red on blue
    out.clear();
    write_screen(state, caps, cells, false, 0, 0, false, out);
    // The colours first, then the bold.
    EXPECT_EQ(out, "\x1b[1;11H\x1b[31m\x1b[44m\x1b[1mX");

    put(cells, 0, 11, 'Y', 0x14); // the same without intensity
    out.clear();
    write_screen(state, caps, cells, false, 0, 0, false, out);
    EXPECT_EQ(out, "\x1b(B\x1b[m\x1b[31m\x1b[44mY");
}

TEST(TerminalWriter, UnchangedScreenSendsNothing) {
    const terminal_caps caps = caps_for("xterm-256color");
    for (const bool monochrome : {false, true}) {
        SCOPED_TRACE(monochrome);
        terminal_writer_state state;
        screen_cells cells = filled(0xB0, 0x07);
        for (int col = 0; col < writer_columns; ++col) put(cells, 24, col, 'S', 0x78);
        std::string out;
        // The cursor is shown here, so the state must also record that it was left at row 5,
        // column 7; otherwise the second call would send a move.
        write_screen(state, caps, cells, monochrome, 5, 7, true, out);
        EXPECT_FALSE(out.empty());
        out.clear();
        write_screen(state, caps, cells, monochrome, 5, 7, true, out);
        EXPECT_EQ(out, "");
        // Only the cursor moved: only the move is sent.
        write_screen(state, caps, cells, monochrome, 6, 0, true, out);
        EXPECT_EQ(out, "\x1b[7;1H");
    }
}

TEST(TerminalWriter, CursorVisibilityIsSentOnChange) {
    const terminal_caps caps = caps_for("xterm-256color");
    terminal_writer_state state;
    const screen_cells cells = filled(' ', 0x07);
    std::string out;
    write_screen(state, caps, cells, false, 0, 0, true, out);
    screen_model model;
    // The first output is a full paint, so the model is asked about the cursor instead of spelling
    // out all the bytes.
    model_feed(model, out);
    EXPECT_TRUE(model.cursor_on);

    out.clear();
    write_screen(state, caps, cells, false, 0, 0, false, out);
    EXPECT_EQ(out, "\x1b[?25l");
    out.clear();
    // A cursor parked below the screen counts as hidden.
    write_screen(state, caps, cells, false, 25, 0, true, out);
    EXPECT_EQ(out, "");
    write_screen(state, caps, cells, false, 3, 4, true, out);
    // The move comes before the bytes that show the cursor, so it appears in its new place. Row 3,
    // column 4 is sent as 4;5.
    EXPECT_EQ(out, "\x1b[4;5H\x1b[?12l\x1b[?25h");
}

TEST(TerminalWriter, SameAttributeSendsNoRenditionAgain) {
    const terminal_caps caps = caps_for("xterm-256color");
    terminal_writer_state state;
    screen_cells cells = filled(' ', 0x1F);
    std::string out;
    write_screen(state, caps, cells, false, 0, 0, false, out);
    screen_model model;
    model_feed(model, out);
    // Reset before the erase, then one rendition for the whole screen.
    EXPECT_EQ(model.attribute_sequences, 3);

    // No letter equals the space it replaces, so all 80 cells of the row change while their
    // attribute stays.
    for (int col = 0; col < writer_columns; ++col) put(cells, 12, col, 'a' + col % 26, 0x1F);
    out.clear();
    write_screen(state, caps, cells, false, 0, 0, false, out);
    // Clears the model's counts but keeps its cells and current rendition, which the next output
    // builds on.
    model_clear_marks(model);
    model_feed(model, out);
    EXPECT_EQ(model.attribute_sequences, 0);
    EXPECT_EQ(model.glyphs, writer_columns);
}

// Every glyph the writer draws must be a changed cell, or lie in a short gap between two
// changed cells of a row, which may be cheaper to draw again than to move over. Returns the
// number of other cells drawn.
int unchanged_cells_drawn(const screen_model& model, const screen_cells& before,
                          const screen_cells& after) {
    // Compares bytes, not looks: a cell counts as changed when either byte differs, even if both
    // versions would look alike.
    const auto changed = [&](int row, int col) {
        const std::size_t i = static_cast<std::size_t>(row * writer_columns + col) * 2;
        return before[i] != after[i] || before[i + 1] != after[i + 1];
    };
    int strays = 0;
    for (int row = 0; row < writer_rows; ++row) {
        // Far enough to the left that a cell drawn before the row's first change cannot pass as
        // lying in a short gap.
        int last_changed = -100;
        for (int col = 0; col < writer_columns; ++col) {
            if (changed(row, col)) {
                last_changed = col;
                continue;
            }
            if (!model.written[static_cast<std::size_t>(row * writer_columns + col)]) continue;
            int next_changed = col + 1;
            while (next_changed < writer_columns && !changed(row, next_changed)) ++next_changed;
            // With changes at columns 5 and 14 the distance is 9, and the eight cells between may
            // be redrawn; with the second at 15 they count as strays. So does a cell drawn after
            // the row's last change.
            if (next_changed >= writer_columns || next_changed - last_changed > 9) ++strays;
        }
    }
    return strays;
}

// One way of running the random test. The origin is where the screen's top left cell lies on the
// terminal, counted from 0.
struct writer_setup {
    const char* terminal_type;
    bool monochrome;
    int origin_row = 0;
    int origin_col = 0;
    bool utf8 = true;
};

// am without xenl (ansi): the terminal scrolls when its bottom-right cell is printed.
bool wraps_at_once(const terminal_caps& caps) {
    return caps.auto_margins && !caps.wrap_deferred;
}

TEST(TerminalWriter, RandomChangesReachTheScreenExactly) {
    const writer_setup setups[] = {{"xterm-256color", false},
                                   {"xterm", false},
                                   {"xterm-256color", true},
                                   {"xterm", true},
                                   {"xterm-256color", false, 2, 10},
                                   {"xterm", true, 1, 3},
                                   {"xterm", false, 0, 0, false},
                                   {"xterm", true, 1, 3, false},
                                   {"ansi", false},
                                   {"ansi", true}};
    for (const writer_setup& setup : setups) {
        SCOPED_TRACE(testing::Message() << setup.terminal_type << " mono " << setup.monochrome
                                        << " at " << setup.origin_row << "," << setup.origin_col
                                        << (setup.utf8 ? "" : " without UTF-8"));
        terminal_caps caps = caps_for(setup.terminal_type);
        caps.utf8 = setup.utf8;
        std::mt19937 random(12345);
        const auto pick = [&](int n) {
            return static_cast<int>(random() % static_cast<unsigned>(n));
        };
        // Few characters and attributes, so that changes often leave a cell as it was.
        const std::array<std::uint8_t, 8> characters = {' ',  0xB0, 0xC9, 'A',
                                                        0x00, 0xFF, 0x82, 0xDB};
        const std::array<std::uint8_t, 8> attributes = {0x07, 0x70, 0x1F, 0x78,
                                                        0x00, 0x09, 0x8C, 0x4E};
        terminal_writer_state state;
        set_writer_origin(state, setup.origin_row, setup.origin_col);
        screen_model model;
        model.origin_row = setup.origin_row;
        model.origin_col = setup.origin_col;
        // The terminal just large enough for the screen where it stands.
        set_writer_terminal_size(state, writer_rows + 2 * setup.origin_row,
                                 writer_columns + 2 * setup.origin_col);
        model.wraps_at_once = wraps_at_once(caps);
        model.terminal_rows = writer_rows + 2 * setup.origin_row;
        model.terminal_columns = writer_columns + 2 * setup.origin_col;
        screen_cells cells = filled(0xB0, 0x07);
        screen_cells before{};
        for (int round = 0; round < 200; ++round) {
            SCOPED_TRACE(round);
            before = cells;
            const int kind = pick(4);
            if (kind == 0) {
                const int changes = 1 + pick(20);
                for (int i = 0; i < changes; ++i) {
                    put(cells, pick(writer_rows), pick(writer_columns),
                        characters[pick(characters.size())], attributes[pick(attributes.size())]);
                }
            } else if (kind == 1) {
                const int top = pick(writer_rows - 12);
                const int left = pick(writer_columns - 32);
                const std::uint8_t frame = attributes[pick(attributes.size())];
                const std::uint8_t inside = attributes[pick(attributes.size())];
                for (int r = 0; r < 12; ++r) {
                    for (int c = 0; c < 32; ++c) {
                        const bool edge = r == 0 || r == 11 || c == 0 || c == 31;
                        put(cells, top + r, left + c, edge ? 0xCD : ' ', edge ? frame : inside);
                    }
                }
            } else if (kind == 2) {
                const int row = pick(writer_rows);
                for (int c = 0; c < writer_columns; c += 1 + pick(12))
                    put(cells, row, c, characters[pick(characters.size())], 0x07);
            }
            const int cursor_row = pick(writer_rows + 1);
            const int cursor_col = pick(writer_columns);
            std::string out;
            model_clear_marks(model);
            write_screen(state, caps, cells, setup.monochrome, cursor_row, cursor_col, true, out);
            model_feed(model, out);
            ASSERT_EQ(model.error, "");
            ASSERT_TRUE(model.cells ==
                        expected_screen(cells, setup.monochrome, caps.colours, &caps));
            const bool on_screen = cursor_row < writer_rows;
            // ansi cannot hide its cursor.
            if (!caps.cursor_hide.empty()) {
                EXPECT_EQ(model.cursor_on, on_screen);
            }
            if (on_screen) {
                EXPECT_EQ(model.row, cursor_row);
                EXPECT_EQ(model.col, cursor_col);
            }
            if (round > 0) {
                EXPECT_EQ(unchanged_cells_drawn(model, before, cells), 0);
                if (cells == before) {
                    EXPECT_EQ(model.glyphs, 0);
                }
            }
        }
    }
}

TEST(TerminalWriter, ModeChangeAndResetRepaintEverything) {
    const terminal_caps caps = caps_for("xterm-256color");
    terminal_writer_state state;
    // Both attributes look different in the two modes: 70h is black on white or reverse, 01h blue
    // or underlined. A cell not repainted after a mode change would therefore show.
    screen_cells cells = filled(0xB0, 0x70);
    put(cells, 3, 3, 'Q', 0x01);
    screen_model model;
    std::string out;
    write_screen(state, caps, cells, false, 0, 0, false, out);
    model_feed(model, out);
    ASSERT_TRUE(model.cells == expected_screen(cells, false, caps.colours));

    for (const bool monochrome : {true, false, true}) {
        out.clear();
        write_screen(state, caps, cells, monochrome, 0, 0, false, out);
        model_feed(model, out);
        EXPECT_EQ(model.error, "");
        EXPECT_TRUE(model.cells == expected_screen(cells, monochrome, caps.colours)) << monochrome;
    }
    // After a reset (the terminal may show anything) the screen is drawn again in full.
    reset_terminal_writer(state);
    // The loop ended in monochrome and the next call is monochrome too, so only the reset can
    // cause the repaint. No cell should show '#', so one that is skipped is noticed.
    model.cells.fill(model_cell{U'#', {}});
    out.clear();
    write_screen(state, caps, cells, true, 0, 0, false, out);
    model_feed(model, out);
    EXPECT_TRUE(model.cells == expected_screen(cells, true, caps.colours));
}

TEST(TerminalWriter, PaddingIsLeftOut) {
    // vt100's cursor movement carries a delay for slow lines; it must not reach the terminal.
    const terminal_caps caps = caps_for("vt100");
    EXPECT_EQ(caps.cursor_to.find("$<"), std::string::npos);
    // An empty string would pass the check above as well.
    EXPECT_NE(caps.cursor_to, "");
}

// Half the spare room, rounded down: (30 - 25) / 2 is 2 and (81 - 80) / 2 is 0. A terminal smaller
// than the screen gives 0, not a negative origin.
TEST(TerminalWriter, CentredOrigin) {
    EXPECT_EQ(centred_origin(25, 25), 0);
    EXPECT_EQ(centred_origin(20, 25), 0);
    EXPECT_EQ(centred_origin(30, 25), 2);
    EXPECT_EQ(centred_origin(100, 80), 10);
    EXPECT_EQ(centred_origin(81, 80), 0);
}

// A screen moved on the terminal (it grew or shrank) is drawn anew in its new place: the old
// place is erased, every cell lands in the new one.
TEST(TerminalWriter, NewOriginRepaintsInTheNewPlace) {
    const terminal_caps caps = caps_for("xterm-256color");
    terminal_writer_state state;
    screen_cells cells = filled(0xB0, 0x07);
    put(cells, 0, 0, 'A', 0x1F);
    put(cells, 24, 79, 'Z', 0x1F);
    std::string out;
    write_screen(state, caps, cells, false, 24, 79, true, out);

    set_writer_origin(state, 2, 10);
    out.clear();
    write_screen(state, caps, cells, false, 24, 79, true, out);
    EXPECT_NE(out.find(caps.erase_screen), std::string::npos);
    EXPECT_NE(out.find("\x1b[3;11H"), std::string::npos) << "top-left cell at row 3, column 11";
    // A new model that sees only the second output, which must therefore paint the screen without
    // relying on the first.
    screen_model model;
    model.origin_row = 2;
    model.origin_col = 10;
    model.cells.fill(model_cell{U'#', {}});
    model_feed(model, out);
    EXPECT_EQ(model.error, "");
    EXPECT_TRUE(model.cells == expected_screen(cells, false, caps.colours));
    // Counted from the screen's origin; on the terminal this is row 27, column 90, counted from 1.
    EXPECT_EQ(model.row, 24);
    EXPECT_EQ(model.col, 79);

    // The same place again changes nothing.
    set_writer_origin(state, 2, 10);
    // Setting the origin it already has must not make the writer forget what is shown.
    out.clear();
    write_screen(state, caps, cells, false, 24, 79, true, out);
    EXPECT_EQ(out, "");
}

// A terminal one row short shows rows 2-25: the top row is never drawn, every other cell lands
// one row up, and a cursor on the top row is hidden.
TEST(TerminalWriter, TopRowLeftOutOnATerminalOneRowShort) {
    const terminal_caps caps = caps_for("xterm-256color");
    terminal_writer_state state;
    screen_cells cells = filled(0xB0, 0x07);
    for (int col = 0; col < writer_columns; ++col) put(cells, 0, col, ' ', 0x07);
    put(cells, 1, 0, 'A', 0x1F);
    put(cells, 24, 79, 'Z', 0x1F);
    // The two settings belong together: origin -1 puts screen row 1 on the terminal's first row,
    // and starting at row 1 keeps row 0, which would fall above the terminal, from being drawn.
    set_writer_first_row(state, 1);
    set_writer_origin(state, -1, 0);
    screen_model model;
    model.origin_row = -1;
    model.cells.fill(model_cell{U'#', {}});
    std::string out;
    write_screen(state, caps, cells, false, 0, 5, true, out);
    model_feed(model, out);
    EXPECT_EQ(model.error, "");
    const auto expected = expected_screen(cells, false, caps.colours);
    // Starts at cell 80, the first of row 1; the top row has no place on the terminal and keeps
    // its '#'.
    for (int i = writer_columns; i < writer_rows * writer_columns; ++i)
        ASSERT_EQ(model.cells[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)])
            << i;
    for (int col = 0; col < writer_columns; ++col)
        EXPECT_FALSE(model.written[static_cast<std::size_t>(col)]) << col;
    EXPECT_FALSE(model.cursor_on);

    // A change on rows 2-25 is sent as usual; the cursor there shows.
    put(cells, 12, 40, 'M', 0x4E);
    out.clear();
    write_screen(state, caps, cells, false, 12, 41, true, out);
    model_feed(model, out);
    EXPECT_EQ(model.error, "");
    // 4Eh has foreground 14, which maps to 11, and background 4, which maps to 1.
    EXPECT_EQ(model.cells[12 * writer_columns + 40], (model_cell{U'M', {11, 1}}));
    EXPECT_TRUE(model.cursor_on);
    EXPECT_EQ(model.row, 12);
}

TEST(TerminalWriter, BlankRowsAreThoseThatShowNothing) {
    struct blank_case {
        std::string_view name;
        std::uint8_t character;
        std::uint8_t attribute;
        bool monochrome;
        int colours;
        bool blank;
    };
    // Blank is judged by what would show, so mode and colours matter. 87h gives a space a bright
    // background with 256 colours, but with eight the blink bit is dropped and nothing shows.
    const blank_case cases[] = {
        {"spaces", ' ', 0x07, false, 256, true},
        {"nul bytes", 0x00, 0x07, false, 256, true},
        {"no-break spaces", 0xFF, 0x0F, false, 8, true},
        {"letters a monochrome display hides", 'Q', 0x00, true, 256, true},
        {"letters black on black", 'Q', 0x00, false, 256, false},
        {"a letter", 'Q', 0x07, false, 256, false},
        {"the light shade", 0xB0, 0x07, false, 256, false},
        {"spaces on blue", ' ', 0x17, false, 256, false},
        {"spaces in reverse", ' ', 0x70, true, 256, false},
        {"spaces underlined", ' ', 0x01, true, 256, false},
        {"spaces on a bright background", ' ', 0x87, false, 256, false},
        {"spaces blinking on eight colours", ' ', 0x87, false, 8, true},
    };
    for (const blank_case& c : cases) {
        SCOPED_TRACE(c.name);
        screen_cells cells = filled(0xB0, 0x1E);
        for (int col = 0; col < writer_columns; ++col) put(cells, 0, col, ' ', 0x07);
        // A single cell in an otherwise blank row decides the answer.
        put(cells, 0, 41, c.character, c.attribute);
        EXPECT_EQ(screen_row_is_blank(cells, 0, c.monochrome, c.colours), c.blank);
        // Row 1 is full of shades on blue, so this fails if the row argument is ignored.
        EXPECT_FALSE(screen_row_is_blank(cells, 1, c.monochrome, c.colours));
    }
}

// Without UTF-8, frames and shades are drawn with vt100's line-drawing set (shifted out to G1)
// and the rest in ASCII: no byte of the output is above 7Fh.
TEST(TerminalWriter, FramesUseTheLineDrawingSetWithoutUtf8) {
    terminal_caps caps = caps_for("vt100");
    caps.utf8 = false;
    // The strings expected below contain these very bytes, so another terminfo entry stops the
    // test here.
    ASSERT_EQ(caps.line_drawing_on, "\x0e");
    ASSERT_EQ(caps.line_drawing_off, "\x0f");
    terminal_writer_state state;
    screen_cells cells = filled(0xB0, 0x07);
    // A double frame 4 x 3 at row 2, column 10, with an accented letter inside.
    const std::string_view frame[] = {"\xC9\xCD\xCD\xBB", "\xBA\x82 \xBA", "\xC8\xCD\xCD\xBC"};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            put(cells, 2 + r, 10 + c,
                static_cast<std::uint8_t>(frame[r][static_cast<std::size_t>(c)]), 0x07);
    std::string out;
    write_screen(state, caps, cells, false, 0, 0, false, out);
    for (const char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte above 7Fh";
    // The ten shades are 'a' in the set and the edge is "lqqk". No shift stands between the move
    // and the shades, because the set is still on from the row above.
    EXPECT_NE(out.find("\x1b[3;1H" + std::string(10, 'a') + "lqqk"), std::string::npos)
        << "the shades and the top edge in the set";
    // The literal is split because "\x0fe" would be read as one longer hex escape. The accented
    // letter 82h comes out as a plain e, and the space after it is also sent outside the set.
    EXPECT_NE(out.find("x\x0f"
                       "e \x0ex"),
              std::string::npos)
        << "the letter out of the set";
    screen_model model;
    // Fed first because write_screen's output only shifts to the line-drawing set; this string
    // makes it available.
    model_feed(model, caps.line_drawing_enable);
    model_feed(model, out);
    EXPECT_EQ(model.error, "");
    EXPECT_TRUE(model.cells == expected_screen(cells, false, caps.colours, &caps));
    // The set has single lines only, so the double corner C9h becomes a single one.
    EXPECT_EQ(model.cells[2 * writer_columns + 10].glyph, U'\u250C');
    // The set has one shade, so the light B0h shows as the medium U+2592.
    EXPECT_EQ(model.cells[0].glyph, U'\u2592');
}

} // namespace

namespace {

// Colour strings come before attribute strings: cons25's half-bright sets black ink of its own
// (bold black is the console's dark grey), which a colour sent after it would turn back to
// white, bright with the bold. ansi has no half-bright: dark grey is bold black there.
TEST(TerminalWriter, ColoursAreSentBeforeAttributes) {
    struct order_case {
        const char* type;
        std::uint8_t from;
        std::uint8_t to;
        std::string bytes;          // the cell's rendition and glyph, after the cursor move
        cell_rendition on_terminal; // what the terminal then shows
    };
    const order_case cases[] = {
        {"cons25", 0x1E, 0x08, "\x1b[m\x1b[37m\x1b[40m\x1b[30;1mX", {0, 0, true}},
        {"cons25", 0x07, 0x18, "\x1b[44m\x1b[30;1mX", {0, 4, true}},
        {"cons25", 0x1E, 0x78, "\x1b[30m\x1b[47mX", {0, 7, true}},
        {"ansi", 0x07, 0x78, "\x1b[30m\x1b[47m\x1b[1mX", {0, 7, true}},
        {"ansi", 0x07, 0x1F, "\x1b[44m\x1b[1mX", {7, 4, true}},
        {"ansi", 0x1E, 0x08, "\x1b[0;10m\x1b[37m\x1b[40mX", {7, 0}},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.type << " " << std::hex << int(c.from) << " to " << int(c.to));
        const terminal_caps caps = caps_for(c.type);
        terminal_writer_state state;
        // The pen is left in the rendition of the last cell drawn.
        screen_cells cells = filled(' ', c.from);
        put(cells, 2, 3, 'X', c.from);
        std::string out;
        write_screen(state, caps, cells, false, 0, 0, false, out);
        screen_model model;
        model_feed(model, out);
        put(cells, 2, 3, 'X', c.to);
        out.clear();
        write_screen(state, caps, cells, false, 0, 0, false, out);
        EXPECT_EQ(out, "\x1b[3;4H" + c.bytes);
        model_feed(model, out);
        EXPECT_EQ(model.error, "");
        EXPECT_EQ(model.cells[2 * writer_columns + 3], (model_cell{U'X', c.on_terminal}));
    }
}

struct wrap_setup {
    const char* name;
    terminal_caps caps;
    int terminal_rows;
    bool cell_painted; // the terminal can insert: the bottom-right cell is drawn too
};

// A cleared screen except the two bottom-right cells, which hold letters.
screen_cells corner_screen(std::uint8_t last, std::uint8_t before) {
    screen_cells cells = filled(0xB0, 0x07);
    put(cells, writer_rows - 1, writer_columns - 2, before, 0x1F);
    put(cells, writer_rows - 1, writer_columns - 1, last, 0x70);
    return cells;
}

// ansi, cons25 and sun wrap as soon as the last column is printed (am without xenl): the
// terminal's bottom-right cell is printed one column left and pushed into place by an insertion
// (ich1, ich or insert mode), and nothing the writer sends ever scrolls the terminal, at 80 x 25
// and at 80 x 24 (the screen's top row left out); without a way to insert, that one cell stays
// unpainted. A larger terminal's bottom-right cell lies outside the screen.
TEST(TerminalWriter, BottomRightCellNeverScrolls) {
    terminal_caps insert_mode_only = caps_for("ansi");
    insert_mode_only.insert_one.clear();
    insert_mode_only.insert_count.clear();
    insert_mode_only.insert_mode_on = "\x1b[4h";
    insert_mode_only.insert_mode_off = "\x1b[4l";
    terminal_caps no_insert = caps_for("ansi");
    no_insert.insert_one.clear();
    no_insert.insert_count.clear();
    const wrap_setup setups[] = {
        {"ansi", caps_for("ansi"), 25, true},
        {"cons25", caps_for("cons25"), 25, true},
        {"sun", caps_for("sun"), 25, true},
        {"ansi at 80 x 24", caps_for("ansi"), 24, true},
        {"insert mode only", insert_mode_only, 25, true},
        {"no insertion", no_insert, 25, false},
        {"ansi at 80 x 30", caps_for("ansi"), 30, true},
    };
    for (const wrap_setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        ASSERT_TRUE(setup.caps.auto_margins);
        ASSERT_FALSE(setup.caps.wrap_deferred);
        const bool short_by_one = setup.terminal_rows < writer_rows;
        const int origin_row = short_by_one ? -1 : centred_origin(setup.terminal_rows, writer_rows);
        terminal_writer_state state;
        set_writer_terminal_size(state, setup.terminal_rows, writer_columns);
        set_writer_first_row(state, short_by_one ? 1 : 0);
        set_writer_origin(state, origin_row, 0);
        screen_model model;
        model.wraps_at_once = true;
        model.terminal_rows = setup.terminal_rows;
        model.origin_row = origin_row;
        const bool monochrome = setup.caps.colours < 8;
        for (const auto& [last, before] : {std::pair<std::uint8_t, std::uint8_t>{'Z', 'Y'},
                                           {'Q', 'Y'},
                                           {'Q', 'P'},
                                           {' ', 'P'}}) {
            SCOPED_TRACE(testing::Message() << char(before) << char(last));
            const screen_cells cells = corner_screen(last, before);
            std::string out;
            model_clear_marks(model);
            write_screen(state, setup.caps, cells, monochrome, 3, 3, true, out);
            model_feed(model, out);
            ASSERT_EQ(model.error, "") << testing::PrintToString(out);
            auto expected = expected_screen(cells, monochrome, setup.caps.colours, &setup.caps);
            const std::size_t corner = writer_rows * writer_columns - 1;
            const bool painted = setup.cell_painted || setup.terminal_rows > writer_rows;
            if (!painted) {
                // Never printed: what the clear left there.
                EXPECT_FALSE(model.written[corner]);
                expected[corner] = model.cells[corner];
            }
            // sun has no bold: its glyphs are compared, the others' renditions too.
            for (int row = state.first_row; row < writer_rows; ++row)
                for (int col = 0; col < writer_columns; ++col) {
                    const std::size_t i = static_cast<std::size_t>(row * writer_columns + col);
                    ASSERT_EQ(model.cells[i].glyph, expected[i].glyph) << row << "," << col;
                    if (!monochrome) {
                        ASSERT_EQ(model.cells[i], expected[i]) << row << "," << col;
                    }
                }
            EXPECT_EQ(model.row, 3);
            EXPECT_EQ(model.col, 3);
            EXPECT_FALSE(model.insert_mode);
        }
    }
}

// Where the terminal defers the wrap (xenl), the bottom-right cell is printed straight away.
TEST(TerminalWriter, BottomRightCellPrintedWhereTheWrapWaits) {
    for (const char* type : {"xterm-256color", "linux", "vt100"}) {
        SCOPED_TRACE(type);
        const terminal_caps caps = caps_for(type);
        ASSERT_TRUE(caps.wrap_deferred);
        terminal_writer_state state;
        set_writer_terminal_size(state, writer_rows, writer_columns);
        screen_cells cells = corner_screen('Z', 'Y');
        std::string out;
        write_screen(state, caps, cells, false, 0, 0, false, out);
        put(cells, writer_rows - 1, writer_columns - 1, 'Q', 0x70);
        out.clear();
        write_screen(state, caps, cells, false, 0, 0, false, out);
        EXPECT_NE(out.find("\x1b[25;80H"), std::string::npos) << testing::PrintToString(out);
        EXPECT_EQ(out.find("@"), std::string::npos) << testing::PrintToString(out);
    }
}

// U8 (the Linux console): outside a UTF-8 locale the line-drawing set would not be switched to
// in the console's UTF-8 mode, so frames and shades come in ASCII, + - | and a plain shade; no
// character set is chosen or shifted to. vt100, without U8, keeps its set.
TEST(TerminalWriter, LinuxConsoleWithoutUtf8DrawsFramesInAscii) {
    terminal_caps caps = caps_for("linux");
    ASSERT_TRUE(caps.line_drawing_needs_utf8);
    set_terminal_utf8(caps, false);
    EXPECT_EQ(caps.line_drawing_enable, "");
    terminal_writer_state state;
    screen_cells cells = filled(0xB0, 0x07);
    // A double frame and a single one, 4 x 3 each, with the other shades and a block inside.
    const std::string_view frames[] = {"\xC9\xCD\xCD\xBB\xDA\xC4\xC4\xBF",
                                       "\xBA\xB1\xB2\xBA\xB3\xDB \xB3",
                                       "\xC8\xCD\xCD\xBC\xC0\xC4\xC4\xD9"};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 8; ++c)
            put(cells, 2 + r, 10 + c,
                static_cast<std::uint8_t>(frames[r][static_cast<std::size_t>(c)]), 0x07);
    std::string out;
    write_screen(state, caps, cells, false, 0, 0, false, out);
    for (const char c : out) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte above 7Fh";
        ASSERT_NE(c, '\x0e') << "shifted to the line-drawing set";
    }
    EXPECT_NE(out.find(std::string(10, ':') + "+--++--+"), std::string::npos);
    EXPECT_NE(out.find("|::||# |"), std::string::npos);
    EXPECT_NE(out.find("+--++--+"), std::string::npos);
    screen_model model;
    model_feed(model, out);
    EXPECT_EQ(model.error, "");
    EXPECT_TRUE(model.cells == expected_screen(cells, false, caps.colours, &caps));
    EXPECT_EQ(model.cells[0].glyph, U':');

    // In a UTF-8 locale the console shows the glyphs themselves.
    terminal_caps utf8_caps = caps_for("linux");
    set_terminal_utf8(utf8_caps, true);
    terminal_writer_state utf8_state;
    out.clear();
    write_screen(utf8_state, utf8_caps, cells, false, 0, 0, false, out);
    EXPECT_NE(out.find("\u2554\u2550\u2550\u2557"), std::string::npos);

    terminal_caps vt100 = caps_for("vt100");
    ASSERT_FALSE(vt100.line_drawing_needs_utf8);
    set_terminal_utf8(vt100, false);
    EXPECT_EQ(vt100.line_drawing_on, "\x0e");
    EXPECT_EQ(vt100.line_drawing['q'], 'q');
}

} // namespace
