// What a signal that ends IR-TO-QV must not leave behind: a terminal in raw mode, the unfinished
// output under its work name, and the work files hostdos keeps (the hold file, the output's work
// file). While any of them is guarded, every signal whose action is
// still the default (one that ends or stops the program) first puts the terminal back and
// removes the unfinished file, then takes its default course, so the shell sees the program
// ended by it. Signals that are ignored or that someone else handles (a sanitizer, a fuzzer) are
// left alone.
#pragma once

#include <string_view>
#include <termios.h>

namespace qv::converter {

// While guarded, a signal puts `saved` back on fd; after a stop and continue, `raw` again.
void guard_terminal(int fd, const termios& saved, const termios& raw);
void release_terminal();

// While guarded, a signal that ends the program removes this host file. False (nothing guarded)
// when the path is too long to keep.
bool guard_file(std::string_view host_path);
void release_file();

// Guarded before the first work file is created, so that a signal at any point after its
// creation removes it (hostdos/work_file_guard.h); the guard holds as long as hostdos keeps one.
void guard_work_files();
void release_work_files();

// Releases every guard and gives the signals their earlier actions back (program end, tests).
void signal_guard_reset();

} // namespace qv::converter
