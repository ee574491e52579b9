// Messages 0-14 of the message file, read at start-up into the staging area.
#pragma once

#include <cstdint>

namespace qv::installer::startup {

// Reads the resident messages into the staging area and returns the address of the last byte
// read; ends in a fatal stop when the message file cannot be read.
std::uint8_t* load_resident_messages();

} // namespace qv::installer::startup
