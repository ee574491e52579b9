// Builds the virtual PC from the host settings: memory and segment prefix, vectors, drivers,
// video, keyboard, clock, DOS, drives, trace and front end.
#pragma once

#include <string>

#include "platform/dos.h" // program_end_hook
#include "platform/host_settings.h"

namespace qv::platform {

// False with `bad_token` when a setting cannot be applied (key script, mount, current directory,
// trace file) or the terminal cannot be taken over; `bad_token` then says which.
bool machine_start(const host_settings& settings, std::string& bad_token);

// A fresh machine for tests: settings as given, front end `none` (keys pushed by the test).
void machine_reset(const host_settings& settings);

} // namespace qv::platform
