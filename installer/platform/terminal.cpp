#include "platform/terminal.h"

#include "exitguard/exit_guard.h"
#include "platform/terminal_input.h"
#include "platform/terminal_writer.h"

#include <curses.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QV_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_LEAK_CHECKER 1
#endif
#endif
#ifndef QV_LEAK_CHECKER
#define QV_LEAK_CHECKER 0
#endif
#if QV_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace qv::platform {

namespace {

// How long the rest of an escape sequence may take to arrive before ESC counts as the Esc key,
// unless ESCDELAY says otherwise (milliseconds, as for every curses program).
constexpr int default_escape_delay_ms = 100;
constexpr int longest_escape_delay_ms = 60000;
// How long after a sequence was cut off its tail is still taken for part of it.
constexpr int tail_window_ms = 1000;

// A resize, or a return from the background, asks for the whole screen again. The signals that
// end the program or stop it are the exit guard's.
constexpr std::array<int, 2> redraw_signals = {SIGWINCH, SIGCONT};

// The keys that leave the request to enlarge: BIOS key words of Ctrl-C and Esc.
constexpr std::uint16_t ctrl_c_word = 0x2E03;
constexpr std::uint16_t esc_key_word = 0x011B;

struct terminal_state {
    bool open = false;
    SCREEN* screen = nullptr;
    terminal_problem problem = terminal_problem::none;
    terminal_caps caps{};
    terminal_writer_state writer{};
    key_reader_state keys{};
    termios saved_modes{};
    termios raw_modes{};
    std::array<struct sigaction, redraw_signals.size()> previous_actions{};
    std::array<bool, redraw_signals.size()> installed{};
    // The screen last presented, drawn again after a resize.
    std::array<std::uint8_t, writer_screen_bytes> cells{};
    bool have_cells = false;
    bool monochrome = false;
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = false;
    int rows = 0;
    int columns = 0;
    bool too_small = false;
    int rows_wanted = writer_rows - 1; // what the request to enlarge asks for
    int notice_rows_wanted = 0;        // the request shown, for this many rows; 0: none shown
    bool leave_requested = false;      // Esc or Ctrl-C at the request to enlarge
    bool exit_hook_set = false;
    int escape_delay_ms = default_escape_delay_ms;
    std::chrono::steady_clock::time_point tail_until{}; // the end of a cut sequence's window
};

terminal_state terminal;

static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> redraw_wanted = false;

void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

extern "C" void on_redraw_signal(int) {
    redraw_wanted.store(true);
}

void install_signal_handlers() {
    for (std::size_t i = 0; i < redraw_signals.size(); ++i) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = on_redraw_signal;
        terminal.installed[i] =
            ::sigaction(redraw_signals[i], &action, &terminal.previous_actions[i]) == 0;
    }
}

void restore_signal_handlers() {
    for (std::size_t i = 0; i < redraw_signals.size(); ++i) {
        if (terminal.installed[i])
            ::sigaction(redraw_signals[i], &terminal.previous_actions[i], nullptr);
        terminal.installed[i] = false;
    }
}

std::string move_to(int row, int col) {
    const char* s = tiparm(terminal.caps.cursor_to.c_str(), row, col);
    return s != nullptr ? std::string(s) : std::string();
}

// The shell gets the terminal back in its text set.
std::string line_drawing_off() {
    return terminal.caps.utf8 ? std::string() : terminal.caps.line_drawing_off;
}

// A terminal without an alternate screen keeps the last picture; like full-screen programs on
// the console, the installer leaves it cleared, with the cursor at the bottom left for the
// shell's prompt.
std::string leave_without_alternate_screen() {
    return terminal.caps.erase_screen + move_to(std::max(terminal.rows, 1) - 1, 0);
}

// What the exit guard writes when a signal ends or stops the program, and after a stop once the
// program is continued (the whole screen is drawn again then, as after any return from the
// background). A part too long for the guard's storage (none is in practice) is left out whole
// rather than sent cut.
void record_restore_bytes() {
    const std::string cleared =
        terminal.caps.screen_leave.empty() ? leave_without_alternate_screen() : std::string();
    std::string leave;
    std::string enter;
    for (const std::string& part :
         {line_drawing_off(), terminal.caps.attributes_off, terminal.caps.cursor_show,
          terminal.caps.screen_leave, cleared}) {
        if (leave.size() + part.size() <= exitguard::terminal_bytes_room) leave += part;
    }
    const char* screen_enter = tigetstr("smcup");
    if (screen_enter != nullptr && screen_enter != reinterpret_cast<const char*>(-1))
        enter += screen_enter;
    if (!terminal.caps.utf8) enter += terminal.caps.line_drawing_enable;
    if (enter.size() > exitguard::terminal_bytes_room) enter.clear();
    exitguard::terminal_modes modes;
    modes.fd = STDIN_FILENO;
    modes.saved = terminal.saved_modes;
    modes.raw = terminal.raw_modes;
    modes.out_fd = STDOUT_FILENO;
    modes.leave_bytes = leave;
    modes.enter_bytes = enter;
    exitguard::record_terminal(modes);
}

void read_size() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        terminal.rows = size.ws_row;
        terminal.columns = size.ws_col;
    } else {
        terminal.rows = LINES;
        terminal.columns = COLS;
    }
    // ncurses learns the size too: leaving, it puts the cursor on what it takes for the
    // bottom row.
    if (terminal.screen != nullptr && is_term_resized(terminal.rows, terminal.columns))
        resizeterm(terminal.rows, terminal.columns);
    if (terminal.open) record_restore_bytes();
}

// `text` in lines of at most `width` characters, broken between words where it can be.
std::vector<std::string> wrap_words(std::string_view text, int width) {
    const auto limit = static_cast<std::size_t>(std::max(width, 1));
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        while (word.size() > limit) {
            if (!line.empty()) lines.push_back(std::exchange(line, std::string()));
            lines.emplace_back(word.substr(0, limit));
            word.remove_prefix(limit);
        }
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > limit)
            lines.push_back(std::exchange(line, std::string()));
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void draw_enlarge_request() {
    const std::array<std::string, 4> parts = {
        "Please enlarge the terminal",
        "to at least " + std::to_string(writer_columns) + " x " +
            std::to_string(terminal.rows_wanted) + " characters.",
        "It is now " + std::to_string(terminal.columns) + " x " + std::to_string(terminal.rows) +
            ".",
        "Press Esc or Ctrl-C to leave.",
    };
    // On a terminal too small for all of it, the way out is what stays, then its size.
    constexpr std::array<std::size_t, 4> kept_first = {3, 2, 0, 1};
    // A terminal that wraps as soon as its last column is printed would scroll at the
    // bottom-right cell: that column is left free.
    const bool wraps_at_once = terminal.caps.auto_margins && !terminal.caps.wrap_deferred;
    const int line_width = terminal.columns - (wraps_at_once && terminal.columns > 1 ? 1 : 0);
    std::array<std::vector<std::string>, 4> wrapped;
    for (std::size_t i = 0; i < parts.size(); ++i) wrapped[i] = wrap_words(parts[i], line_width);
    std::size_t room = static_cast<std::size_t>(std::max(terminal.rows, 1));
    for (const std::size_t i : kept_first) {
        const std::size_t kept = std::min(wrapped[i].size(), room);
        wrapped[i].resize(kept);
        room -= kept;
    }
    std::vector<std::string> lines;
    for (const std::vector<std::string>& part : wrapped)
        lines.insert(lines.end(), part.begin(), part.end());

    std::string out =
        terminal.caps.attributes_off + terminal.caps.erase_screen + terminal.caps.cursor_hide;
    const int count = static_cast<int>(lines.size());
    const int top = terminal.rows > count ? (terminal.rows - count) / 2 : 0;
    for (int i = 0; i < count; ++i) {
        const std::string& text = lines[static_cast<std::size_t>(i)];
        const int width = static_cast<int>(text.size());
        const int left = terminal.columns > width ? (terminal.columns - width) / 2 : 0;
        out += move_to(top + i, left);
        out += text;
    }
    write_all(out);
    terminal.notice_rows_wanted = terminal.rows_wanted;
    // The next real drawing starts from a cleared screen.
    reset_terminal_writer(terminal.writer);
}

void draw() {
    // The program never draws on the top row after clearing the screen at start, so a terminal
    // one row short shows rows 2-25 for as long as that row stays blank.
    const bool top_row_blank =
        !terminal.have_cells ||
        screen_row_is_blank(terminal.cells, 0, terminal.monochrome, terminal.caps.colours);
    terminal.rows_wanted = top_row_blank ? writer_rows - 1 : writer_rows;
    terminal.too_small = terminal.rows < terminal.rows_wanted || terminal.columns < writer_columns;
    if (terminal.too_small) {
        if (terminal.notice_rows_wanted != terminal.rows_wanted) draw_enlarge_request();
        return;
    }
    terminal.notice_rows_wanted = 0;
    if (!terminal.have_cells) return;
    const bool short_by_one = terminal.rows < writer_rows;
    set_writer_terminal_size(terminal.writer, terminal.rows, terminal.columns);
    set_writer_first_row(terminal.writer, short_by_one ? 1 : 0);
    // A larger terminal shows the screen in its middle, the rest blank.
    set_writer_origin(terminal.writer,
                      short_by_one ? -1 : centred_origin(terminal.rows, writer_rows),
                      centred_origin(terminal.columns, writer_columns));
    std::string out;
    write_screen(terminal.writer, terminal.caps, terminal.cells, terminal.monochrome,
                 terminal.cursor_row, terminal.cursor_col, terminal.cursor_visible, out);
    write_all(out);
}

// After a resize or a return from the background the terminal may show anything.
void redraw_if_wanted() {
    if (!redraw_wanted.exchange(false)) return;
    // A job stopped from outside comes back with the shell's terminal modes.
    reset_prog_mode();
    read_size();
    reset_terminal_writer(terminal.writer);
    terminal.notice_rows_wanted = 0;
    draw();
}

// Rounded up: a wait cut to whole milliseconds would wake before the deadline and then spin
// through zero-timeout polls until it passes.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

enum class input_wait { bytes, nothing, interrupted, gone };

input_wait wait_for_bytes(int timeout_ms) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int r = ::poll(&fd, 1, timeout_ms);
    if (r < 0) return errno == EINTR ? input_wait::interrupted : input_wait::gone;
    if (r == 0) return input_wait::nothing;
    std::array<char, 256> buffer{};
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return input_wait::interrupted;
    if (n <= 0) return input_wait::gone;
    key_reader_feed(terminal.keys, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    return input_wait::bytes;
}

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) takes UTF-8; the program's own locale
// stays as it was, so that nothing else it does depends on the user's.
bool locale_is_utf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string kept = current != nullptr ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const std::string_view codeset = nl_langinfo(CODESET);
        utf8 = codeset == "UTF-8" || codeset == "utf8";
    }
    std::setlocale(LC_CTYPE, kept.c_str());
    return utf8;
}

// The common convention: NO_COLOR set and not empty asks for no colours.
bool colour_refused() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

int escape_delay_from_environment() {
    const char* value = std::getenv("ESCDELAY");
    if (value == nullptr || *value == '\0') return default_escape_delay_ms;
    int ms = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return default_escape_delay_ms;
        ms = std::min(ms * 10 + (*c - '0'), longest_escape_delay_ms);
    }
    return ms;
}

// Keys typed while the screen cannot be shown were typed blind; they are dropped, except the
// two that say the user would rather leave than enlarge.
bool take_key(std::uint16_t& key_word, bool idle) {
    std::uint16_t word = 0;
    while (key_reader_next(terminal.keys, word, idle)) {
        if (!terminal.too_small) {
            key_word = word;
            return true;
        }
        if (word == esc_key_word || word == ctrl_c_word) {
            terminal.leave_requested = true;
            return false;
        }
    }
    return false;
}

// ncurses keeps the record it prepares for a screen when newterm fails (an unknown TERM); that
// record is the library's, so the leak checker is told not to count it.
SCREEN* new_screen() {
#if QV_LEAK_CHECKER
    __lsan_disable();
#endif
    SCREEN* screen = newterm(nullptr, stdout, stdin);
#if QV_LEAK_CHECKER
    __lsan_enable();
#endif
    return screen;
}

} // namespace

bool terminal_open() {
    if (terminal.open) return true;
    terminal.problem = terminal_problem::not_a_terminal;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return false;
    if (::tcgetattr(STDIN_FILENO, &terminal.saved_modes) != 0) return false;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        terminal.problem = terminal_problem::term_unset;
        return false;
    }
    std::fflush(stdout);
    // Ours first: ncurses leaves alone the signals that already have a handler.
    exitguard::install_exit_guard();
    install_signal_handlers();
    terminal.screen = new_screen();
    if (terminal.screen == nullptr) {
        restore_signal_handlers();
        terminal.problem = terminal_problem::term_unknown;
        return false;
    }
    if (!load_terminal_caps(terminal.caps)) {
        endwin();
        delscreen(terminal.screen);
        terminal.screen = nullptr;
        restore_signal_handlers();
        terminal.problem = terminal_problem::term_incapable;
        return false;
    }
    terminal.problem = terminal_problem::none;
    set_terminal_utf8(terminal.caps, locale_is_utf8());
    if (colour_refused()) terminal.caps.colours = 0;
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    terminal.escape_delay_ms = escape_delay_from_environment();
    set_escdelay(terminal.escape_delay_ms);
    // ncurses sends its start-up sequences (alternate screen) now, before any of ours.
    refresh();
    if (!terminal.caps.utf8) write_all(terminal.caps.line_drawing_enable);
    ::tcgetattr(STDIN_FILENO, &terminal.raw_modes);

    reset_terminal_writer(terminal.writer);
    reset_key_reader(terminal.keys);
    terminal.have_cells = false;
    terminal.too_small = false;
    terminal.notice_rows_wanted = 0;
    terminal.leave_requested = false;
    redraw_wanted.store(false);
    read_size();
    record_restore_bytes();
    terminal.open = true;
    if (!terminal.exit_hook_set) {
        std::atexit(terminal_close);
        terminal.exit_hook_set = true;
    }
    return true;
}

void terminal_close() {
    if (!terminal.open) return;
    terminal.open = false;
    exitguard::release_terminal();
    // The terminal may have changed its size since it was last looked at.
    read_size();
    // ncurses believes its cursor at the top left; it is put there so that the cursor
    // movement ncurses makes on leaving (to the bottom left) lands where it expects. Without
    // an alternate screen to leave, the screen is cleared, which puts the cursor there too.
    std::string out = line_drawing_off() + terminal.caps.attributes_off + terminal.caps.cursor_show;
    out += terminal.caps.screen_leave.empty() ? terminal.caps.erase_screen : move_to(0, 0);
    write_all(out);
    endwin();
    delscreen(terminal.screen);
    terminal.screen = nullptr;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved_modes);
    restore_signal_handlers();
}

void terminal_present(std::span<const std::uint8_t, formats::screen_bytes> cells, bool monochrome,
                      int cursor_row, int cursor_col, bool cursor_visible) {
    std::copy(cells.begin(), cells.end(), terminal.cells.begin());
    terminal.have_cells = true;
    terminal.monochrome = monochrome;
    terminal.cursor_row = cursor_row;
    terminal.cursor_col = cursor_col;
    terminal.cursor_visible = cursor_visible;
    if (!terminal.open) return;
    if (redraw_wanted.load()) {
        redraw_if_wanted();
        return;
    }
    draw();
}

terminal_problem terminal_open_problem() {
    return terminal.problem;
}

bool terminal_has_colour() {
    return terminal.caps.colours >= 8;
}

std::string terminal_size_wanted() {
    return std::to_string(writer_columns) + " x " + std::to_string(terminal.rows_wanted);
}

bool terminal_leave_requested() {
    return terminal.leave_requested;
}

bool terminal_poll_key(std::uint16_t& key_word, int timeout_ms) {
    if (!terminal.open || terminal.leave_requested) return false;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        redraw_if_wanted();
        if (take_key(key_word, false)) return true;
        if (terminal.leave_requested) return false;
        // The start of a sequence always gets the escape delay for its rest, even from a caller
        // that only looks.
        const bool partial = !terminal.keys.pending.empty();
        int wait = partial          ? terminal.escape_delay_ms
                   : timeout_ms < 0 ? -1
                                    : remaining_ms(deadline);
        const bool in_tail = terminal.keys.tail != key_tail::none;
        if (in_tail && !partial) {
            const int tail_left = remaining_ms(terminal.tail_until);
            if (tail_left == 0)
                key_reader_end_tail(terminal.keys);
            else if (wait < 0 || tail_left < wait)
                wait = tail_left;
        }
        switch (wait_for_bytes(wait)) {
        case input_wait::bytes:
        case input_wait::interrupted: continue;
        case input_wait::gone:
            // The terminal is gone (hung up): nothing more can be typed or shown. Ending as on
            // a hang-up also when that signal is ignored (nohup), since waiting could only
            // spin, and then as every other end does, with no work file left behind.
            ::raise(SIGHUP);
            terminal_close();
            exitguard::remove_work_files();
            std::_Exit(128 + SIGHUP);
        case input_wait::nothing: break;
        }
        if (partial) {
            const bool taken = take_key(key_word, true);
            // What the delay cut off may still have its tail on the way.
            if (terminal.keys.tail != key_tail::none)
                terminal.tail_until =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(tail_window_ms);
            if (taken) return true;
        }
        if (terminal.leave_requested) return false;
        if (timeout_ms >= 0 && remaining_ms(deadline) == 0) return false;
    }
}

void terminal_bell() {
    if (!terminal.open) return;
    write_all(terminal.caps.bell_ring.empty() ? std::string("\a") : terminal.caps.bell_ring);
}

} // namespace qv::platform
