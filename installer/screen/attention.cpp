/*
 * A block runs along the cursor's row until a key is waiting; the key is then taken, and any but
 * Esc is refused and starts another round. The sweep draws through the console, so it moves the
 * shared cursor and has to put it back, and it leaves spaces in the cells it passed.
 */
#include "screen/attention.h"

#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/sound.h"
#include "store/settings_records.h"

#include <algorithm>

namespace qv::installer::screen {

namespace {

constexpr char escape_prompt[] = "   Press <Esc>";
// The 0-based column the prompt starts from at the latest, so that it fits on the row.
constexpr int latest_prompt_column = screen_columns - 20;
constexpr int sweep_length = 18;
constexpr std::uint8_t full_block = 219;

void move_console_column(int column) {
    // The display state counts from 0, set_cursor from 1.
    set_cursor(display.cursor_row + 1, column + 1);
}

} // namespace

void attention_sweep() {
    const int start = display.cursor_column;
    // From column 70 the block starts at 78, not 88. Column 79 is left out because a character
    // printed there would move the cursor to another row.
    for (int column = std::min(screen_columns - 2, start + sweep_length);
         column > start && peek_key() == 0; --column) {
        move_console_column(column);
        console_putc(full_block);
        move_console_column(column);
        delay_ticks(1);
        console_putc(' ');
    }
    move_console_column(start);
}

std::uint8_t get_key_with_sweep() {
    if (store::global_word(store::global_attention_sweep) != 0) attention_sweep();
    return get_key_upper();
}

void wait_escape() {
    if (display.cursor_column > latest_prompt_column) move_console_column(latest_prompt_column);
    console_write(escape_prompt);
    prompts.status_line_busy = true;
    while (get_key_with_sweep() != key_esc) sound_signal(signal_kind::refusal);
}

} // namespace qv::installer::screen
