// Waiting for Esc after an error: "   Press <Esc>" at the cursor and, while no key is typed, a
// block that sweeps towards it to catch the eye.
#pragma once

#include <cstdint>

namespace qv::installer::screen {

// A block moved leftwards from 18 columns right of the console cursor to it, one cell a clock
// tick, until a key is typed; the cursor ends where it was.
void attention_sweep();
// get_key_upper, after the sweep when the attention-sweep setting is on.
std::uint8_t get_key_with_sweep();
// Prints the Esc prompt at the console cursor (from column 61 at the latest, so that it fits)
// and refuses every key but Esc.
void wait_escape();

} // namespace qv::installer::screen
