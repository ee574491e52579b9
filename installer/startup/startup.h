// The installer's entry: start-up checks, data directory, and the fatal end.
#pragma once

#include <cstdint>

namespace qv::installer::startup {

struct startup_state {
    std::uint8_t dos_major = 0;
    bool mouse_present = false;
};

extern startup_state startup;

void startup_reset();
// Every module of the installer back to its state at program start (tests, fuzzing).
void installer_reset();

// Start-up, then the menu loop, which ends the program.
[[noreturn]] void installer_main();
// Start-up alone: the checks, the screen painted, the settings read, memory laid out and the
// messages enabled; a failure ends in fatal_stop.
void start_installer();
[[noreturn]] void fatal_stop(const char* text);
int build_data_dir();
// Returns when message 350 begins with "^", the mark of a message file of this generation;
// else the fatal stop "Use new MENU.WD".
void check_message_file_version();
bool mouse_detect();

} // namespace qv::installer::startup
