// The terminal front end: the PC's text screen drawn in the user's terminal (ncursesw, raw
// mode) and the terminal's keys delivered as BIOS key words.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/text_screen.h"

namespace qv::platform {

// Takes over the terminal; false when standard input or output is not a terminal or the
// terminal cannot be driven (terminal_open_problem says why). The terminal is given back at
// program end, also after a call of std::exit and, through the exit guard, on every signal
// whose default action ends the process (the faults as far as a handler can still act), the
// signal's default action following; a terminal stop (TSTP) gives it back until the program is
// continued, and the screen is then drawn again.
bool terminal_open();

enum class terminal_problem {
    none,
    not_a_terminal, // standard input or output is not a terminal
    term_unset,     // TERM is unset or empty
    term_unknown,   // the terminal database has no entry for TERM
    term_incapable, // the entry cannot place the cursor (TERM=dumb)
};
// Whether the open terminal shows colours: eight or more in terminfo, and NO_COLOR not set.
// Without, the program is best given the monochrome display.
bool terminal_has_colour();

// Why the last terminal_open failed.
terminal_problem terminal_open_problem();

// Gives the terminal back as it was; does nothing when it is not taken.
void terminal_close();

// Shows the 80 x 25 cells (character and attribute bytes as in video memory); `monochrome`
// applies the monochrome display's attribute rules. Cursor row and column are 0-based.
void terminal_present(std::span<const std::uint8_t, formats::screen_bytes> cells, bool monochrome,
                      int cursor_row, int cursor_col, bool cursor_visible);

// Waits up to timeout_ms (0: only looks, negative: without limit) for a key; true with its
// key word when one came. While the terminal is too small for the screen, keys are dropped,
// and Esc or Ctrl-C asks to leave: the call then returns false at once.
bool terminal_poll_key(std::uint16_t& key_word, int timeout_ms);

// True once Esc or Ctrl-C was typed at the request to enlarge the terminal.
bool terminal_leave_requested();
// The size the request to enlarge asks for: "80 x 24", or "80 x 25" while the screen's top
// row holds something.
std::string terminal_size_wanted();

void terminal_bell();

} // namespace qv::platform
