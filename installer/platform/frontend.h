// The front end the machine talks to: none (unit tests), headless (key script, screen dumps,
// virtual time) or the user's terminal. Only the platform includes this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/key_script.h"

namespace qv::platform {

enum class frontend_kind { none, headless, terminal };

struct frontend_state {
    frontend_kind kind = frontend_kind::none;
    bool sound = true;
    std::vector<key_token> script;
    std::size_t next_token = 0;
    std::uint32_t wait_left = 0; // ticks left of the current <wait:N>
    int idle_polls = 0;          // looks for a key in a row that found none, no file work between
    std::string screen_path;
    int dumps_written = 0;
};

extern frontend_state frontend;

void frontend_reset(frontend_kind kind);
// Moves keys the user typed (or the script holds) into the keyboard ring; draws the screen
// when it changed. Called by the keyboard services whenever the program looks for a key.
void frontend_poll_keys(bool waiting);
// A tick passed on a clock read (virtual time): counts down a pending <wait:N>.
void frontend_on_clock_read();
void frontend_tone(std::uint16_t divisor, std::uint32_t ticks);
void frontend_dump_screen();
void frontend_end(int exit_code); // final dump, terminal restored

} // namespace qv::platform
