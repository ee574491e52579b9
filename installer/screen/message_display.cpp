#include "screen/message_display.h"

namespace qv::installer::screen {

message_display_state message_display;

void message_display_reset() {
    message_display = message_display_state{};
}

// Message boxes come with the message file and its display; until then no box is drawn and
// every message answers 0 (the answer of an unshown message).
int show_message(int /*number*/) {
    return 0;
}

void reset_screen_stack() {
    message_display.box_shown = false;
    message_display.last_message = 16;
}

} // namespace qv::installer::screen
