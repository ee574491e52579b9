// A mouse driver stub (interrupt 33h): present or absent by configuration.
#pragma once

#include <cstdint>

namespace qv::platform {

struct mouse_state {
    bool installed = false;
    bool enabled = true;
};

extern mouse_state mouse;

void mouse_reset_driver(bool installed); // installs or removes the stub and its vector
std::uint16_t mouse_reset();             // function 0: FFFFh when installed
void mouse_driver_off();                 // function 1Fh
void mouse_driver_on();                  // function 20h

} // namespace qv::platform
