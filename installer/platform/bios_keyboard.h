// BIOS keyboard service (interrupt 16h): a ring of key words in the BIOS data area, character
// in the low byte and scan code in the high byte, fed by the front end.
#pragma once

#include <cstdint>

namespace qv::platform {

void keyboard_reset();
// Adds a key word at the tail of the ring; false when the ring is full (15 keys).
bool keyboard_push(std::uint16_t key_word);
bool keyboard_has_key();

// Function 01h: the waiting key word without taking it; false when none waits. Asks the front
// end for keys first.
bool bios_key_peek(std::uint16_t& key_word);
// Function 00h: waits for a key and takes it.
std::uint16_t bios_key_read();

} // namespace qv::platform
