// Numbered messages in boxes. Until messages are enabled at the end of start-up nothing is
// shown and 0 is returned.
#pragma once

namespace qv::installer::screen {

struct message_display_state {
    bool messages_enabled = false;
    int last_message = 16;
    bool box_shown = false;
};

extern message_display_state message_display;

void message_display_reset();
int show_message(int number);
// Empties the screen stack, forgets the box shown and clears the placement grid.
void reset_screen_stack();

} // namespace qv::installer::screen
