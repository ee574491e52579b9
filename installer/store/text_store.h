// The text store: one byte space addressed by 32-bit positions, in conventional memory (a
// position is a linear address) or in expanded memory (a position is an offset into the store's
// allocation, reached through the page frame). It holds the resident messages, the screen save
// area and the windows, and loads one window at a time into the edit buffer.
#pragma once

#include "formats/window_data_format.h"

#include <cstdint>
#include <limits>

namespace qv::installer::store {

using store_pos = std::uint32_t;

// No logical page is remembered as mapped. Backward views map from pages below 0, so -1 is a
// real page number here and cannot mean "none".
constexpr std::int32_t store_no_page = std::numeric_limits<std::int32_t>::min();

struct store_state {
    bool in_expanded_memory = false;
    std::uint16_t ems_handle = 0;
    std::uint16_t ems_frame_segment = 0;
    // The mapped window of the expanded placement: first logical page in physical page 0, and
    // the position at the start of the frame (that page x 16384; negative for backward views).
    std::int32_t mapped_page = store_no_page;
    std::int64_t mapped_base = 0;

    store_pos base = 0;         // first resident-message byte
    store_pos resident_end = 0; // last resident-message byte
    store_pos screen_save = 0;  // first position of the 4004-position screen save area
    store_pos store_start = 0;  // separator of the first window; NUL when the store is empty
    store_pos store_end = 0;    // the NUL after the last window
    store_pos store_limit = 0;  // last usable position

    store_pos current_window = 0; // separator of the window in the edit buffer; 0 = none
    int window_number = 0;        // counted from the last window (1); 0 = none
    bool damaged = false;         // a damaged window was repaired since the last store check
    int load_depth = 0;           // window loads in progress
    bool checks_on = true;        // positions bounded by 1 ... store_limit
};

extern store_state text_store;

void store_reset();

// Off only around a move to or from memory outside the store (the screen save).
void store_checks(bool on);

std::uint8_t store_get_byte(store_pos p);
void store_put_byte(store_pos p, std::uint8_t b);
// `count` positions from p, moved as that many store_get_byte or store_put_byte calls from p up
// move them (with checks on, a position outside 1 ... store_limit reads 0 and keeps nothing), in
// blocks; p + count stays within 32 bits.
void store_get_bytes(store_pos p, std::uint8_t* dest, std::uint32_t count);
void store_put_bytes(store_pos p, const std::uint8_t* source, std::uint32_t count);
// The first position from p up, below `end`, whose store_get_byte is `value`; end when none.
// Only the positions up to the one found are reached.
store_pos store_find_byte(store_pos p, store_pos end, std::uint8_t value);
// The store's bytes by position, for the shared window-data rules.
formats::window_bytes store_window_bytes();
// Fewer than 32768 bytes first ... last into dest; 1, or 0 with nothing copied.
int store_read(store_pos first, store_pos last, std::uint8_t* dest);
// At most 32768 near bytes first ... last to p; a destination past store_limit is refused (0).
int store_write(const std::uint8_t* first, const std::uint8_t* last, store_pos p);
// The range first ... last moved to begin at dest, overlapping either way; 1, or 0.
int store_move(store_pos first, store_pos last, store_pos dest);

store_pos store_next_window(store_pos p);
store_pos store_prev_window(store_pos p);
// 1 when n more bytes of window data fit; else message 133 and its answer.
int store_has_room(std::uint32_t n);
// The edit buffer's window after the last one; store_end moves only when all of it was written.
int store_append_window();
void go_to_last_window();
// The window data ends at `end` (a window's separator, or store_start for none): a NUL there is
// the new store_end, and the last window left becomes the current one.
void store_truncate(store_pos end);
// 1 when the window fitted the edit buffer, 0 when it overflowed or there is no window at p.
int load_window(store_pos p);
void make_empty_window();
int load_current_window();
// The message buffer's record as the current window; 0 when its text has no end inside the
// buffer or does not fit the edit buffer.
int edit_from_message();

// Expanded placement: logical pages p / 16384 ... + 3 into the four physical pages.
void store_map(store_pos p);
// Forgets the mapped window and maps position 0: the standard mapping.
void store_map_reset();
// Expanded placement: store_map (p), then the linear address of p in the page frame, from
// which the 48 KB above p are in view until the next store operation maps again.
std::uint32_t store_frame_linear(store_pos p);

} // namespace qv::installer::store
