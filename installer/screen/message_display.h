// Numbered messages in framed boxes on the work area. show_message fetches the record, places
// its box by the number's kind, lays the text out, waits or asks as the kind says, and takes
// the box away at once or before the next message. What lay under a box is kept on the screen
// stack, which grows down from the end of the message buffer. Until messages are enabled at the
// end of start-up nothing is shown and 0 is returned.
#pragma once

#include <array>
#include <cstdint>

#include "screen/message_layout.h"

namespace qv::installer::screen {

// No box stands; show_message with it only takes the standing box away.
constexpr int no_message = 16;
// The caller writes over the screen and the message buffer until the next message, which
// then paints the standing box away instead of restoring what lay under it.
constexpr int message_marker = 18;

struct message_display_state {
    bool messages_enabled = false;
    int last_message = no_message;
    bool box_shown = false;
    box_geometry box{};          // the standing box as drawn
    bool erase_on_close = false; // nothing was saved under the standing box
    // Bytes of the screen stack in use, counted down from the message buffer's last byte.
    std::uint16_t stack_used = 0;
    // The box draw_box drew last and whether what lay under it was saved.
    box_geometry drawn{};
    bool drawn_saved = false;
    // A file path the store put on the status line for the message that follows it.
    std::array<char, 43> status_path{};
    bool status_path_shown = false;
};

extern message_display_state message_display;

void message_display_reset();

int show_message(int number);
// The work area painted afresh, then the message: how the menu and every task show theirs.
int show_installer_message(int number);
void close_message_box();
// Draws the record's box in placement mode 0, 1 or 5 without waiting and makes it the standing
// box; the work-area row of its top edge, 0 for no record.
int render_message(std::uint8_t* record, int mode);
// The framed box with its text, its corner at screen column `left` and work-area row `row`;
// keep_under 0 saves the cells under it on the screen stack. The record's width and height are
// clamped in place.
int draw_box(std::uint8_t* record, std::uint8_t text_attribute, std::uint8_t frame_attribute,
             int left, int row, int frame_kind, int keep_under, int number);
// The record's text laid out into its interior, whose top-left cell is (left, top).
int render_text(std::uint8_t* record, std::uint8_t attribute, int left, int top);
void remove_box();
// Empties the screen stack, forgets the box shown and clears the placement grid.
void reset_screen_stack();
// The store shows a file's path on the status line before the message that reports it.
void note_status_path(const char* path);

} // namespace qv::installer::screen
