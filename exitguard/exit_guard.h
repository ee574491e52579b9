// The one way out of every program of the kit: whatever way a program ends (a return from
// main, std::exit, a signal whose default action ends it), the terminal modes it changed are
// given back and the work files it still has on record (a hold file, an unfinished output) are
// removed, and a signal still ends the program as that signal does, so the shell sees it.
//
// What is to be restored lies in slots of fixed size, prepared before the flag that publishes
// it is set (an atomic store with release order), so that the handler, which may run between
// any two instructions, finds each slot empty or whole. A work file is kept as a descriptor of
// its directory and its name in it, never as a path: a directory swapped for a link meanwhile
// cannot lead the removal elsewhere. Handlers run on the main thread only: every helper thread
// blocks the ending signals (block_ending_signals), and a work file is created and recorded
// inside a signal hold, so that no signal falls between the two.
#pragma once

#include <csignal>
#include <cstddef>
#include <string_view>
#include <termios.h>
#include <thread>

namespace qv::exitguard {

// Work files a program has on record at once: a hold file, and the converter's two.
constexpr std::size_t most_work_files = 4;
constexpr std::size_t longest_work_name = 255;
// Bytes written to the terminal on leaving it (and on coming back after a stop).
constexpr std::size_t terminal_bytes_room = 512;

// Handlers for every ending signal whose action is still the default one; a signal that is
// ignored (nohup) or that someone else handles (a profiler) is left alone, save a fault: the
// guard gives the terminal back and removes the work files first, then hands the fault on to the
// handler that was there (a sanitizer's or a fuzzer's, which reports where it was). Also
// arranges that a normal end (std::exit, a return from main) removes the work files still on
// record. Installed once; later calls do nothing.
void install_exit_guard();

// While recorded, an ending signal puts `saved` back on `fd` after writing `leave_bytes` to
// `out_fd`; the terminal stop (TSTP) does the same, stops the program, and once it is
// continued puts `raw` back and writes `enter_bytes`. Bytes that do not fit are left out whole.
struct terminal_modes {
    int fd = -1;
    termios saved{};
    termios raw{};
    int out_fd = -1;
    std::string_view leave_bytes{};
    std::string_view enter_bytes{};
};
void record_terminal(const terminal_modes& modes);
// The terminal's own modes are back: nothing more to restore.
void release_terminal();

// Records the work file `name` in the directory `dir_fd`, which the guard takes over (closed on
// release, also when nothing is recorded). The slot's number, or -1 when every slot is taken,
// the name is empty or too long, or there is no descriptor (a dup that failed): a record the
// handler could not remove by is none. Call inside a signal_hold that began before the file
// was created.
int record_work_file(int dir_fd, std::string_view name);
// The work file of that slot was renamed or removed: it is no longer the guard's to remove.
void release_work_file(int slot);
// Removes every work file still on record and releases it (a program's end).
void remove_work_files();
// Releases every record without removing anything (tests that reset their state).
void release_work_files();

// The ending signals (all but the faults a program raises itself) wait while it lives: a work
// file's creation and its record happen as one step for them.
class signal_hold {
  public:
    signal_hold();
    ~signal_hold();
    signal_hold(const signal_hold&) = delete;
    signal_hold& operator=(const signal_hold&) = delete;

  private:
    sigset_t saved_{};
};

// For a helper thread, called first in it (and best started inside a signal_hold, whose mask
// it inherits): the ending signals are never handled on it but on the main thread. A file-size
// limit then fails a write with EFBIG instead, and the main thread raises SIGXFSZ itself.
void block_ending_signals();

// A helper thread running `body` with the ending signals blocked from its first instruction.
std::thread start_helper_thread(void (*body)());

// Gives every signal its earlier action back and forgets every slot (tests).
void exit_guard_reset();

} // namespace qv::exitguard
