// The terminal front end: the PC's text screen drawn in the user's terminal (ncursesw, raw
// mode) and the terminal's keys delivered as BIOS key words.
#pragma once

#include <cstdint>
#include <span>

namespace qv::platform {

// Takes over the terminal; false when standard input or output is not a terminal or the
// terminal cannot be driven. The terminal is given back at program end, also after a call of
// std::exit and on SIGINT, SIGTERM and SIGHUP.
bool terminal_open();

// Gives the terminal back as it was; does nothing when it is not taken.
void terminal_close();

// Shows the 80 x 25 cells (character and attribute bytes as in video memory); `monochrome`
// applies the monochrome display's attribute rules. Cursor row and column are 0-based.
void terminal_present(std::span<const std::uint8_t, 4000> cells, bool monochrome, int cursor_row,
                      int cursor_col, bool cursor_visible);

// Waits up to timeout_ms (0: only looks, negative: without limit) for a key; true with its
// key word when one came.
bool terminal_poll_key(std::uint16_t& key_word, int timeout_ms);

void terminal_bell();

} // namespace qv::platform
