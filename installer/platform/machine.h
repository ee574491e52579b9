// Builds the virtual PC from the host settings: memory and segment prefix, vectors, drivers,
// video, keyboard, clock, DOS, drives, trace and front end.
#pragma once

#include <string>

#include "platform/dos.h" // program_end_hook
#include "platform/host_settings.h"

namespace qv::platform {

// Why machine_start refused to start: the offending token as written (a key-script token, or
// VARIABLE=value), and the message for the user, which names the variable and the cause.
struct start_refusal {
    std::string bad_token;
    std::string message; // "QV_KEYS: unknown key <Bogus>"
};

// False with `refusal` filled when a setting cannot be applied (key script, mount, current
// directory, screen-dump or trace file) or the terminal cannot be taken over.
bool machine_start(const host_settings& settings, start_refusal& refusal);

// A fresh machine for tests: settings as given, front end `none` (keys pushed by the test).
void machine_reset(const host_settings& settings);

} // namespace qv::platform
