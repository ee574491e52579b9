// The work files a program is writing (a hold file, an unfinished output), kept where a signal
// handler can reach them. A signal that ends the program in the middle of a save or a copy
// removes them first, so that no partial file is left under the program's own name, taking room
// on the drive. Each is kept as a descriptor of its directory and its host name in storage of
// fixed size, so that the removal is one unlinkat(2), safe at signal time.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv::hostdos {

// A program writes one hold file at a time; the converter keeps two work files side by side.
constexpr std::size_t most_guarded_work_files = 4;

// Keeps the work file `host_name` in the directory `dir_fd` (taken over and closed when
// released), known by its canonical DOS path. A second file of the same path takes the place of
// the first. False (nothing kept, dir_fd closed) when no place is free or a name is too long.
bool guard_work_file(int dir_fd, std::string_view host_name, std::string_view dos_path);

// The work file of this canonical DOS path was replaced or removed: nothing to remove any more.
void release_work_file(std::string_view dos_path);

// Async-signal-safe: removes every work file still kept. For signal handlers.
void remove_work_files_at_signal();

// Whether any work file is still kept: a front end keeps its handlers while one is.
bool work_files_kept();

// For a front end with no signal handlers of its own: every signal that ends the program by
// default (INT, TERM, HUP, QUIT, PIPE, USR1, USR2, ALRM, XCPU, XFSZ, VTALRM) first removes the
// work files, then ends the program as that signal does. A signal that is ignored or already
// handled (nohup, a sanitizer) is left alone.
void install_work_file_signal_handlers();

// Releases every work file and gives the signals their earlier actions back (tests).
void work_file_guard_reset();

} // namespace qv::hostdos
