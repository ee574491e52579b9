#include "platform/terminal.h"

#include "platform/terminal_input.h"
#include "platform/terminal_writer.h"

#include <curses.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qv::platform {

namespace {

// How long the rest of an escape sequence may take to arrive before ESC counts as the Esc key.
constexpr int escape_delay_ms = 25;

constexpr std::array<int, 5> handled_signals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT};

struct terminal_state {
    bool open = false;
    SCREEN* screen = nullptr;
    terminal_caps caps{};
    terminal_writer_state writer{};
    key_reader_state keys{};
    termios saved_modes{};
    // Written by the signal handler, so prepared beforehand.
    std::string restore_bytes;
    std::array<struct sigaction, handled_signals.size()> previous_actions{};
    std::array<bool, handled_signals.size()> installed{};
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
    bool exit_hook_set = false;
};

terminal_state terminal;

volatile std::sig_atomic_t redraw_wanted = 0;

void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

extern "C" void on_redraw_signal(int) {
    redraw_wanted = 1;
}

// Only async-signal-safe calls: the prepared bytes, the saved terminal modes, then the
// signal's own default action, so the shell sees the process ended by it.
extern "C" void on_stop_signal(int sig) {
    const std::string& bytes = terminal.restore_bytes;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved_modes);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void install_signal_handlers() {
    for (std::size_t i = 0; i < handled_signals.size(); ++i) {
        const int sig = handled_signals[i];
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        const bool redraw = sig == SIGWINCH || sig == SIGCONT;
        action.sa_handler = redraw ? on_redraw_signal : on_stop_signal;
        struct sigaction& previous = terminal.previous_actions[i];
        terminal.installed[i] = false;
        if (::sigaction(sig, nullptr, &previous) != 0) continue;
        // A signal the user chose to ignore (nohup) stays ignored.
        if (!redraw && previous.sa_handler == SIG_IGN) continue;
        terminal.installed[i] = ::sigaction(sig, &action, nullptr) == 0;
    }
}

void restore_signal_handlers() {
    for (std::size_t i = 0; i < handled_signals.size(); ++i) {
        if (terminal.installed[i])
            ::sigaction(handled_signals[i], &terminal.previous_actions[i], nullptr);
        terminal.installed[i] = false;
    }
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
}

std::string move_to(int row, int col) {
    const char* s = tiparm(terminal.caps.cursor_to.c_str(), row, col);
    return s != nullptr ? std::string(s) : std::string();
}

void draw_enlarge_request() {
    const std::array<std::string, 3> lines = {
        "Please enlarge the terminal",
        "to at least 80 x 25 characters.",
        "It is now " + std::to_string(terminal.columns) + " x " + std::to_string(terminal.rows) +
            ".",
    };
    std::string out =
        terminal.caps.attributes_off + terminal.caps.erase_screen + terminal.caps.cursor_hide;
    const int top = terminal.rows > static_cast<int>(lines.size())
                        ? (terminal.rows - static_cast<int>(lines.size())) / 2
                        : 0;
    for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < terminal.rows; ++i) {
        const std::string& text = lines[i];
        const int width = static_cast<int>(text.size());
        const int left = terminal.columns > width ? (terminal.columns - width) / 2 : 0;
        out += move_to(top + static_cast<int>(i), left);
        out.append(text, 0, static_cast<std::size_t>(std::min(width, terminal.columns)));
    }
    write_all(out);
    // The next real drawing starts from a cleared screen.
    reset_terminal_writer(terminal.writer);
}

void draw() {
    terminal.too_small = terminal.rows < writer_rows || terminal.columns < writer_columns;
    if (terminal.too_small) {
        draw_enlarge_request();
        return;
    }
    if (!terminal.have_cells) return;
    std::string out;
    write_screen(terminal.writer, terminal.caps, terminal.cells, terminal.monochrome,
                 terminal.cursor_row, terminal.cursor_col, terminal.cursor_visible, out);
    write_all(out);
}

// After a resize or a return from the background the terminal may show anything.
void redraw_if_wanted() {
    if (!redraw_wanted) return;
    redraw_wanted = 0;
    // A job stopped from outside comes back with the shell's terminal modes.
    reset_prog_mode();
    read_size();
    reset_terminal_writer(terminal.writer);
    draw();
}

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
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

// Keys typed while the screen cannot be shown were typed blind; they are dropped.
bool take_key(std::uint16_t& key_word, bool idle) {
    std::uint16_t word = 0;
    while (key_reader_next(terminal.keys, word, idle)) {
        if (!terminal.too_small) {
            key_word = word;
            return true;
        }
    }
    return false;
}

} // namespace

bool terminal_open() {
    if (terminal.open) return true;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return false;
    if (::tcgetattr(STDIN_FILENO, &terminal.saved_modes) != 0) return false;
    std::fflush(stdout);
    // Ours first: ncurses leaves alone the signals that already have a handler.
    install_signal_handlers();
    terminal.screen = newterm(nullptr, stdout, stdin);
    if (terminal.screen == nullptr) {
        restore_signal_handlers();
        return false;
    }
    if (!load_terminal_caps(terminal.caps)) {
        endwin();
        delscreen(terminal.screen);
        terminal.screen = nullptr;
        restore_signal_handlers();
        return false;
    }
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    set_escdelay(escape_delay_ms);
    // ncurses sends its start-up sequences (alternate screen) now, before any of ours.
    refresh();

    terminal.restore_bytes =
        terminal.caps.attributes_off + terminal.caps.cursor_show + terminal.caps.screen_leave;
    reset_terminal_writer(terminal.writer);
    reset_key_reader(terminal.keys);
    terminal.have_cells = false;
    terminal.too_small = false;
    redraw_wanted = 0;
    read_size();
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
    // ncurses believes its cursor at the top left; it is put there so that the cursor
    // movement ncurses makes on leaving lands where it expects.
    write_all(terminal.caps.attributes_off + terminal.caps.cursor_show + move_to(0, 0));
    endwin();
    delscreen(terminal.screen);
    terminal.screen = nullptr;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved_modes);
    restore_signal_handlers();
}

void terminal_present(std::span<const std::uint8_t, 4000> cells, bool monochrome, int cursor_row,
                      int cursor_col, bool cursor_visible) {
    std::copy(cells.begin(), cells.end(), terminal.cells.begin());
    terminal.have_cells = true;
    terminal.monochrome = monochrome;
    terminal.cursor_row = cursor_row;
    terminal.cursor_col = cursor_col;
    terminal.cursor_visible = cursor_visible;
    if (!terminal.open) return;
    if (redraw_wanted) {
        redraw_if_wanted();
        return;
    }
    if (terminal.too_small) return;
    draw();
}

bool terminal_poll_key(std::uint16_t& key_word, int timeout_ms) {
    if (!terminal.open) return false;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        redraw_if_wanted();
        if (take_key(key_word, false)) return true;
        // The start of a sequence always gets the escape delay for its rest, even from a caller
        // that only looks.
        const bool partial = !terminal.keys.pending.empty();
        const int wait = partial ? escape_delay_ms : timeout_ms < 0 ? -1 : remaining_ms(deadline);
        switch (wait_for_bytes(wait)) {
        case input_wait::bytes:
        case input_wait::interrupted: continue;
        case input_wait::gone:
            // The terminal is gone (hung up): nothing more can be typed or shown. Ending as on
            // a hang-up also when that signal is ignored, since waiting could only spin.
            ::raise(SIGHUP);
            terminal_close();
            std::_Exit(128 + SIGHUP);
        case input_wait::nothing: break;
        }
        if (partial && take_key(key_word, true)) return true;
        if (timeout_ms >= 0 && remaining_ms(deadline) == 0) return false;
    }
}

void terminal_bell() {
    if (!terminal.open) return;
    write_all(terminal.caps.bell_ring.empty() ? std::string("\a") : terminal.caps.bell_ring);
}

} // namespace qv::platform
