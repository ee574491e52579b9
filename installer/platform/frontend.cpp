#include "platform/frontend.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "codepage/cp437.h"
#include "formats/text_screen.h"
#include "hostdos/drives.h"
#include "platform/append_file.h"
#include "platform/bios_keyboard.h"
#include "platform/bios_video.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/exit_status.h"
#include "platform/machine_events.h"
#include "platform/ports.h"
#include "platform/screen_dump.h"
#include "platform/terminal.h"
#include "platform/trace.h"

namespace qv::platform {

frontend_state frontend;

namespace {

constexpr std::size_t cells_bytes = formats::screen_bytes;
constexpr int mono_graphics_mode = formats::video_mode_mono_graphics;
constexpr std::uint16_t cursor_hidden_bit = 0x2000;

// What the terminal was last given, so that an unchanged screen is not sent again.
struct presented_screen {
    bool valid = false;
    std::array<std::uint8_t, cells_bytes> cells{};
    bool monochrome = false;
    int row = 0;
    int col = 0;
    bool cursor_visible = true;
};
presented_screen presented;

struct cursor_view {
    int page = 0;
    int row = 0; // 0-based
    int col = 0;
    bool visible = true;
};

cursor_view active_cursor() {
    cursor_view view;
    view.page = bios_get_video_mode().page;
    std::uint16_t position = 0, shape = 0;
    bios_get_cursor(static_cast<std::uint8_t>(view.page), position, shape);
    view.row = position >> 8;
    view.col = position & 0xFF;
    view.visible = (shape & cursor_hidden_bit) == 0;
    return view;
}

void present_if_changed() {
    const std::uint8_t* cells = video_shown_cells();
    const bool monochrome = video_is_monochrome();
    const cursor_view cursor = active_cursor();
    if (presented.valid && presented.monochrome == monochrome && presented.row == cursor.row &&
        presented.col == cursor.col && presented.cursor_visible == cursor.visible &&
        std::memcmp(presented.cells.data(), cells, cells_bytes) == 0)
        return;
    std::memcpy(presented.cells.data(), cells, cells_bytes);
    presented.monochrome = monochrome;
    presented.row = cursor.row;
    presented.col = cursor.col;
    presented.cursor_visible = cursor.visible;
    presented.valid = true;
    terminal_present(std::span<const std::uint8_t, cells_bytes>(presented.cells), monochrome,
                     cursor.row, cursor.col, cursor.visible);
}

[[noreturn]] void script_exhausted() {
    std::fputs("key script exhausted\n", stderr);
    program_end(exit_script_exhausted);
}

// What the screen showed at the last look that found no key, while nothing else happened since:
// a look that finds it unchanged belongs to a program that only waits.
struct quiet_look {
    bool valid = false;
    std::array<std::uint8_t, cells_bytes> cells{};
    int page = 0;
    int row = 0;
    int col = 0;
    bool cursor_visible = true;
};
quiet_look last_quiet_look;

void forget_quiet_look() {
    last_quiet_look.valid = false;
}

// Whether the screen is as the last quiet look left it; remembers it for the next look.
bool screen_unchanged_since_quiet_look() {
    const std::uint8_t* cells = video_shown_cells();
    const cursor_view cursor = active_cursor();
    quiet_look& last = last_quiet_look;
    const bool same = last.valid && last.page == cursor.page && last.row == cursor.row &&
                      last.col == cursor.col && last.cursor_visible == cursor.visible &&
                      std::memcmp(last.cells.data(), cells, cells_bytes) == 0;
    if (same) return true;
    std::memcpy(last.cells.data(), cells, cells_bytes);
    last.page = cursor.page;
    last.row = cursor.row;
    last.col = cursor.col;
    last.cursor_visible = cursor.visible;
    last.valid = true;
    return false;
}

// Headless only: a key taken, a tick passed or file work done; the program is not stuck.
void note_progress() {
    frontend.idle_looks = 0;
    frontend.stall_looks = 0;
}

// A look that brought no key and no tick, with no file work since the last. Virtual time cannot
// tell a long wait from a stuck one, so the limit is generous; past it, the run would spin for
// ever.
void note_idle_look() {
    if (frontend.kind != frontend_kind::headless) return;
    if (++frontend.stall_looks < stall_looks_limit) return;
    std::fprintf(stderr,
                 "installer: headless run stalled: %u looks for a key with no key taken, no "
                 "clock tick and no file work\n",
                 static_cast<unsigned>(stall_looks_limit));
    program_end(exit_headless_stalled);
}

// Moves the script on as far as the program's progress allows: keys go into the ring while it
// has room; a dump or a wait is reached only once every key before it was taken.
void feed_script() {
    while (frontend.wait_left == 0 && frontend.next_token < frontend.script.size()) {
        const key_token& token = frontend.script[frontend.next_token];
        if (token.kind == key_token_kind::key) {
            if (!keyboard_push(token.key_word)) return;
            ++frontend.next_token;
            continue;
        }
        if (keyboard_has_key()) return;
        ++frontend.next_token;
        if (token.kind == key_token_kind::dump)
            frontend_dump_screen();
        else
            frontend.wait_left = token.ticks;
    }
}

bool script_used_up() {
    return frontend.wait_left == 0 && frontend.next_token >= frontend.script.size();
}

// A blocking read, or a second look in a row that found nothing with no file work between:
// the program is waiting for a key.
bool program_waits(bool waiting) {
    if (keyboard_has_key()) {
        frontend.idle_polls = 0;
        return false;
    }
    if (waiting) return true;
    if (frontend.idle_polls < 2) ++frontend.idle_polls;
    return frontend.idle_polls >= 2;
}

// Virtual time passes while a wait is pending and the program waits: all of it at once when
// the program blocks; when it only looks, all but the last tick once a look finds nothing
// changed since the look before (the last tick then passes as the program's own clock reads or
// looks let it, so the program sees it as it sees any tick), else a tick for every
// idle_looks_per_tick looks.
void let_wait_pass(bool waiting) {
    if (keyboard_has_key() || frontend.wait_left == 0) {
        forget_quiet_look();
        return;
    }
    std::uint32_t ticks = 0;
    if (waiting)
        ticks = frontend.wait_left;
    else if (screen_unchanged_since_quiet_look() && frontend.wait_left > 1)
        ticks = frontend.wait_left - 1;
    else if (++frontend.idle_looks >= idle_looks_per_tick)
        ticks = 1;
    if (ticks == 0) return;
    clock_advance(ticks);
    frontend.wait_left -= ticks;
    note_progress();
    feed_script();
}

void poll_headless(bool waiting) {
    ++frontend.looks;
    feed_script();
    let_wait_pass(waiting);
    if (keyboard_has_key()) {
        frontend.idle_polls = 0;
        // A blocking read takes the key; a look leaves it waiting.
        if (waiting)
            note_progress();
        else
            note_idle_look();
        return;
    }
    note_idle_look();
    if (!script_used_up()) return;
    if (program_waits(waiting)) script_exhausted();
}

void poll_terminal(bool waiting) {
    present_if_changed();
    // Keys in the ring or typed ahead are taken without a wait. A blocking read sleeps until a
    // key or a signal comes; a program that looks again and again can see nothing new before
    // the clock's next tick, so it sleeps until then.
    int timeout_ms = 0;
    if (!keyboard_has_key()) {
        if (waiting)
            timeout_ms = -1;
        else if (frontend.idle_polls >= 1)
            timeout_ms = clock_ms_to_next_tick();
    }
    std::uint16_t key_word = 0;
    while (terminal_poll_key(key_word, timeout_ms)) {
        // A full ring drops the key, as the BIOS does.
        keyboard_push(key_word);
        timeout_ms = 0;
    }
    program_waits(waiting);
    if (terminal_leave_requested()) {
        frontend.left_too_small = true;
        program_end(exit_fatal_stop);
    }
}

void poll_none(bool waiting) {
    if (!waiting || keyboard_has_key()) return;
    std::fputs("blocking key read with no key waiting and no key source\n", stderr);
    program_end(exit_script_exhausted);
}

// The text of the bottom row, as the user saw it, on standard error.
void report_status_line() {
    const std::uint8_t* cells = video_shown_cells();
    std::string text;
    constexpr std::size_t status_row_start = (formats::screen_rows - 1) * formats::screen_columns;
    for (std::size_t column = 0; column < formats::screen_columns; ++column)
        text += codepage::cp437_utf8(cells[(status_row_start + column) * 2]);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return;
    std::fprintf(stderr, "installer: %s\n", text.c_str() + start);
}

// What a fatal stop said on the bottom row, and the likely cause when no drive is mounted or
// none was configured (the installer started directly, not through its launcher).
void report_fatal_stop() {
    report_status_line();
    if (frontend.drives_default)
        std::fputs("installer: QV_DRIVES is not set, so the current directory was C: and no drive "
                   "held the distribution disk; start quorvel-installer, which mounts the disk as "
                   "A:, or set QV_DRIVES (such as A=disk,ro;C=.)\n",
                   stderr);
    for (int drive = 0; drive < 26; ++drive)
        if (hostdos::drive_ready(drive)) return;
    std::fputs("installer: no drive is mounted (QV_DRIVES is empty)\n", stderr);
}

// Append, never create anew: the dumps of earlier runs stay.
bool append_screen_dump(const std::string& path, const std::string& text, std::string& problem) {
    std::FILE* file = open_for_appending(path, problem);
    if (file == nullptr) return false;
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    problem = std::strerror(written ? errno : write_errno);
    return false;
}

} // namespace

void frontend_reset(frontend_kind kind) {
    frontend = frontend_state{};
    frontend.kind = kind;
    presented = presented_screen{};
    last_quiet_look = quiet_look{};
    events.key_look = frontend_poll_keys;
    events.clock_tick = frontend_on_clock_read;
    events.tone = frontend_tone;
    // File work is progress: a long copy or conversion is never taken for a stall.
    events.busy = [] {
        frontend.idle_polls = 0;
        forget_quiet_look();
        note_progress();
    };
    events.program_end = frontend_end;
}

void frontend_poll_keys(bool waiting) {
    switch (frontend.kind) {
    case frontend_kind::none: poll_none(waiting); break;
    case frontend_kind::headless: poll_headless(waiting); break;
    case frontend_kind::terminal: poll_terminal(waiting); break;
    }
}

void frontend_on_clock_read() {
    if (frontend.wait_left > 0) --frontend.wait_left;
    note_progress();
}

void frontend_tone(std::uint16_t divisor, std::uint32_t ticks) {
    forget_quiet_look();
    trace_line("tone " + std::to_string(divisor) + " " + std::to_string(ticks));
    if (frontend.kind == frontend_kind::terminal && frontend.sound && divisor != 0) terminal_bell();
}

void frontend_dump_screen() {
    ++frontend.dumps_written;
    if (frontend.screen_path.empty() || frontend.screen_failed) return;
    const video_mode_info info = bios_get_video_mode();
    const cursor_view cursor = active_cursor();
    const int mode = ports.mono_graphics ? mono_graphics_mode : info.mode;
    const std::string text = format_screen_dump(
        frontend.dumps_written, mode, info.page, cursor.row + 1, cursor.col + 1,
        std::span<const std::uint8_t, cells_bytes>(video_shown_cells(), cells_bytes));
    std::string problem;
    if (append_screen_dump(frontend.screen_path, text, problem)) return;
    frontend.screen_failed = true;
    std::fprintf(stderr, "installer: QV_SCREEN: cannot write %s: %s\n",
                 frontend.screen_path.c_str(), problem.c_str());
    // Inside the program's end, the end itself reports the failed dump in its status.
    if (!frontend.ending) program_end(exit_output_failed);
}

bool check_screen_dump_file(const std::string& path, std::string& problem) {
    return append_screen_dump(path, std::string(), problem);
}

int frontend_end(int exit_code) {
    frontend.ending = true;
    switch (frontend.kind) {
    case frontend_kind::none: break;
    case frontend_kind::headless:
        frontend_dump_screen();
        if (exit_code == exit_fatal_stop) report_fatal_stop();
        if (frontend.screen_failed) exit_code = exit_output_failed;
        break;
    case frontend_kind::terminal:
        terminal_close();
        // The terminal's own screen comes back, so a fatal stop repeats its status line there.
        if (frontend.left_too_small)
            std::fprintf(stderr, "installer: left at the request to enlarge the terminal to %s\n",
                         terminal_size_wanted().c_str());
        else if (exit_code == exit_fatal_stop)
            report_fatal_stop();
        break;
    }
    frontend.ending = false;
    return exit_code;
}

} // namespace qv::platform
