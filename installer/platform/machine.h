// Builds the virtual PC from the host settings: memory and segment prefix, vectors, drivers,
// video, keyboard, clock, DOS, drives, trace and front end.
#pragma once

#include <string>

#include "host_settings.h"

// False with `bad_token` when a setting cannot be applied (a mount or current directory).
bool machine_start(const host_settings& settings, std::string& bad_token);

// A fresh machine for tests: settings as given, front end `none` (keys pushed by the test).
void machine_reset(const host_settings& settings);

// Tests may catch program ends: when set, program_end calls this instead of ending the process
// (the hook must not return normally).
using program_end_hook_fn = void (*)(int exit_code);
extern program_end_hook_fn program_end_hook;
