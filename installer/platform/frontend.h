// The front end the machine talks to: none (unit tests), headless (key script, screen dumps,
// virtual time) or the user's terminal. Only the platform includes this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/key_script.h"

namespace qv::platform {

enum class frontend_kind { none, headless, terminal };

// Headless: this many looks in a row that find no key, with no tick and no file work between,
// let one tick pass, so that a program that waits by looking alone sees time pass, while a task
// that looks once between two files does not run a wait down. A look that finds nothing changed
// since the look before (no key, no file work, no tone, the same screen) lets a pending wait pass
// at once up to its last tick, which passes as any tick does.
constexpr int idle_looks_per_tick = 16;
// Headless: this many looks for a key in a row with no key taken, no tick and no file work end
// the run (exit_headless_stalled): nothing the script holds can reach the program.
constexpr std::uint32_t stall_looks_limit = 1000000;

struct frontend_state {
    frontend_kind kind = frontend_kind::none;
    bool sound = true;
    std::vector<key_token> script;
    std::size_t next_token = 0;
    std::uint32_t wait_left = 0;   // ticks left of the current <wait:N>
    int idle_polls = 0;            // looks for a key in a row that found none, no file work between
    int idle_looks = 0;            // the same, with no tick between either (virtual time)
    std::uint32_t stall_looks = 0; // looks since a key was taken, a tick passed or file work
    std::uint64_t looks = 0;       // every look for a key, for tests: what a wait costs
    std::string screen_path;
    int dumps_written = 0;
    bool screen_failed = false;  // a dump could not be written: no further one is tried
    bool ending = false;         // the program's end is under way
    bool left_too_small = false; // the user left at the request to enlarge the terminal
    bool drives_default = false; // no QV_DRIVES: C: is the current directory, nothing else
};

extern frontend_state frontend;

void frontend_reset(frontend_kind kind);
// Moves keys the user typed (or the script holds) into the keyboard ring; draws the screen
// when it changed. Called by the keyboard services whenever the program looks for a key.
void frontend_poll_keys(bool waiting);
// A tick passed on a clock read (virtual time): counts down a pending <wait:N>.
void frontend_on_clock_read();
void frontend_tone(std::uint16_t divisor, std::uint32_t ticks);
// Appends a dump to the screen-dump file; one that cannot be written ends the run
// (exit_output_failed).
void frontend_dump_screen();
// Whether the screen-dump file takes appended writes, checked before the run; false with the
// reason in `problem`.
bool check_screen_dump_file(const std::string& path, std::string& problem);
// Final dump, terminal restored, a fatal stop repeated on standard error; the status to end with.
int frontend_end(int exit_code);

} // namespace qv::platform
