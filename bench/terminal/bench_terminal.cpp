// What the terminal writer sends for typical installer screens: the bytes counted are exactly
// those the front end writes to the terminal (counter "bytes"), with the time taken.
#include "platform/terminal_writer.h"

#include <benchmark/benchmark.h>

#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace qv::platform;

namespace {

using screen_cells = std::array<std::uint8_t, writer_screen_bytes>;

// One terminal to measure for. A benchmark's range argument is an index into setups.
struct setup {
    const char* terminal_type;
    bool monochrome;
    const char* label;
};

constexpr std::array<setup, 3> setups = {{
    {"xterm-256color", false, "xterm-256color, 16 colours"},
    {"xterm", false, "xterm, 8 colours and bold"},
    {"xterm-256color", true, "xterm-256color, monochrome rules"},
}};

// Opening /dev/null gives setupterm a descriptor that is not the user's terminal. del_curterm
// frees the entry that setupterm made current, so it comes only after the capabilities are loaded.
terminal_caps caps_for(const char* type) {
    terminal_caps caps;
    const int fd = ::open("/dev/null", O_WRONLY);
    int error = 0;
    if (setupterm(type, fd, &error) != OK || !load_terminal_caps(caps)) {
        std::fprintf(stderr, "no usable terminfo entry for %s\n", type);
        std::exit(1);
    }
    del_curterm(cur_term);
    ::close(fd);
    return caps;
}

void put(screen_cells& cells, int row, int col, std::uint8_t character, std::uint8_t attribute) {
    // Two bytes a cell, character first, then attribute: with 80 columns, row 6 and column 24 give
    // (6 * 80 + 24) * 2 = 1008.
    const std::size_t at = static_cast<std::size_t>(row * writer_columns + col) * 2;
    cells[at] = character;
    cells[at + 1] = attribute;
}

// The menu's background: the work area in light shade, the status line with the title.
screen_cells installer_screen() {
    screen_cells cells{};
    // Stops one row short, since the last row is the status line filled in below.
    for (int row = 0; row < writer_rows - 1; ++row) {
        for (int col = 0; col < writer_columns; ++col) put(cells, row, col, 176, 0x07);
    }
    const std::string_view title = " Quorvel installation kit";
    for (int col = 0; col < writer_columns; ++col) {
        const auto c = static_cast<std::size_t>(col);
        // The rest of the row past the title is filled with blanks in the same attribute.
        put(cells, writer_rows - 1, col, c < title.size() ? title[c] : ' ', 0x78);
    }
    return cells;
}

// A 32 x 12 box with a double frame, blank inside, one line of text, in one other attribute.
screen_cells with_box(screen_cells cells) {
    // The box covers rows 6 to 17 and columns 24 to 55, which leaves 24 columns free on either
    // side of 80.
    constexpr int top = 6;
    constexpr int left = 24;
    constexpr int height = 12;
    constexpr int width = 32;
    constexpr std::uint8_t attribute = 0x1F;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            std::uint8_t ch = ' ';
            // The corners satisfy this test too and get the horizontal bar first, so the four
            // corner characters have to be put after the loops.
            if (r == 0 || r == height - 1)
                ch = 0xCD;
            else if (c == 0 || c == width - 1)
                ch = 0xBA;
            put(cells, top + r, left + c, ch, attribute);
        }
    }
    put(cells, top, left, 0xC9, attribute);
    put(cells, top, left + width - 1, 0xBB, attribute);
    put(cells, top + height - 1, left, 0xC8, attribute);
    put(cells, top + height - 1, left + width - 1, 0xBC, attribute);
    const std::string_view text = "Copy the files to drive C:";
    // The 26 characters start at column 27 and end at column 52, inside the right frame at column
    // 55. A longer text must still end before that column.
    for (std::size_t i = 0; i < text.size(); ++i)
        put(cells, top + 2, left + 3 + static_cast<int>(i), static_cast<std::uint8_t>(text[i]),
            attribute);
    return cells;
}

// Bytes sent to bring a terminal that shows `before` (nothing at all when null) to `after`.
void measure_change(benchmark::State& state, const screen_cells* before,
                    const screen_cells& after) {
    const setup& s = setups[static_cast<std::size_t>(state.range(0))];
    const terminal_caps caps = caps_for(s.terminal_type);
    terminal_writer_state painted;
    std::string out;
    // Brings painted to the state of a terminal showing `before`; the bytes this produces are
    // thrown away by the clear in the loop. Without a `before`, painted stays as constructed and
    // the loop measures a first paint.
    if (before != nullptr) write_screen(painted, caps, *before, s.monochrome, 24, 79, false, out);
    for (auto _ : state) {
        // Each iteration works on a fresh copy, because the writer's state follows what has been
        // sent: reusing it would leave the second iteration nothing to change. The copy is part of
        // the time measured.
        terminal_writer_state writer = painted;
        out.clear();
        write_screen(writer, caps, after, s.monochrome, 24, 79, false, out);
        benchmark::DoNotOptimize(out.data());
    }
    // out was cleared at the start of each iteration, so its size is the bytes of a single change,
    // not a sum over the iterations.
    state.counters["bytes"] = static_cast<double>(out.size());
    state.SetLabel(s.label);
}

void first_paint(benchmark::State& state) {
    measure_change(state, nullptr, installer_screen());
}

void box_appears(benchmark::State& state) {
    const screen_cells base = installer_screen();
    // with_box takes its screen by value, so base remains the screen without the box.
    measure_change(state, &base, with_box(base));
}

void box_removed(benchmark::State& state) {
    const screen_cells boxed = with_box(installer_screen());
    measure_change(state, &boxed, installer_screen());
}

// The same screen on both sides: this shows what it costs to find that nothing has to be painted.
void nothing_changed(benchmark::State& state) {
    const screen_cells boxed = with_box(installer_screen());
    measure_change(state, &boxed, boxed);
}

// DenseRange includes its upper end, hence size - 1: the arguments are 0, 1 and 2, and a new entry
// in setups is picked up by itself.
BENCHMARK(first_paint)->DenseRange(0, setups.size() - 1);
BENCHMARK(box_appears)->DenseRange(0, setups.size() - 1);
BENCHMARK(box_removed)->DenseRange(0, setups.size() - 1);
BENCHMARK(nothing_changed)->DenseRange(0, setups.size() - 1);

} // namespace

BENCHMARK_MAIN();
