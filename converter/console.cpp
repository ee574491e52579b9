#include "converter/console.h"

#include "exitguard/exit_guard.h"
#include "terminal_clear.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace qv::converter {

console_state console;

namespace {

constexpr int key_enter = 13;
constexpr int key_escape = 27;

// The terminal's settings before a raw read, put back after it.
struct raw_mode {
    termios saved{};
    termios raw_settings{};
    int fd = 0;
};

raw_mode raw;

// Standard input is read a block at a time: an overlong answer line costs one read per block,
// not one per byte.
constexpr std::size_t input_block_bytes = 64 * 1024;

struct input_block {
    std::array<unsigned char, input_block_bytes> bytes{};
    std::size_t pos = 0;
    std::size_t len = 0;
};

input_block input;

bool enter_raw() {
    if (tcgetattr(console.in_fd, &raw.saved) != 0) return false;
    raw.fd = console.in_fd;
    raw.raw_settings = raw.saved;
    raw.raw_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.raw_settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    raw.raw_settings.c_cc[VMIN] = 1;
    raw.raw_settings.c_cc[VTIME] = 0;
    exitguard::terminal_modes modes;
    modes.fd = raw.fd;
    modes.saved = raw.saved;
    modes.raw = raw.raw_settings;
    exitguard::record_terminal(modes);
    tcsetattr(raw.fd, TCSANOW, &raw.raw_settings);
    return true;
}

// The settings go back before the exit guard forgets them: a signal in between finds them
// restored.
void leave_raw() {
    tcsetattr(raw.fd, TCSANOW, &raw.saved);
    exitguard::release_terminal();
}

bool fill_input() {
    for (;;) {
        ssize_t count = read(console.in_fd, input.bytes.data(), input.bytes.size());
        if (count < 0 && errno == EINTR) continue;
        input.pos = 0;
        input.len = count > 0 ? static_cast<std::size_t>(count) : 0;
        return input.len > 0;
    }
}

// One byte of input, or -1 at its end.
int next_byte() {
    if (input.pos == input.len && !fill_input()) return -1;
    return input.bytes[input.pos++];
}

// Drops input up to and including the next line feed, a block at a time.
void skip_line() {
    for (;;) {
        if (input.pos == input.len && !fill_input()) return;
        const unsigned char* start = input.bytes.data() + input.pos;
        const void* line_end = std::memchr(start, '\n', input.len - input.pos);
        if (line_end != nullptr) {
            input.pos +=
                static_cast<std::size_t>(static_cast<const unsigned char*>(line_end) - start) + 1;
            return;
        }
        input.pos = input.len;
    }
}

// The next byte if one comes at once, as the bytes of a terminal's escape sequence do; -1 if
// none follows within a moment.
int byte_soon() {
    if (input.pos < input.len) return input.bytes[input.pos++];
    pollfd waiting{console.in_fd, POLLIN, 0};
    if (poll(&waiting, 1, 30) <= 0 || (waiting.revents & POLLIN) == 0) return -1;
    return next_byte();
}

// After an Esc: drops the rest of a cursor or function key's sequence (ESC [ ... final,
// ESC O x, or ESC x for Alt). False for a lone Esc.
bool drop_escape_sequence() {
    int byte = byte_soon();
    if (byte < 0) return false;
    if (byte == '[') {
        do byte = byte_soon();
        while (byte >= 0 && (byte < 0x40 || byte > 0x7e));
    } else if (byte == 'O') {
        byte_soon();
    }
    return true;
}

// A key on the terminal in raw mode: Enter as 13, a function or cursor key as 0, the end of the
// input as -1.
int read_terminal_key() {
    int key = next_byte();
    if (key == '\n') return key_enter;
    if (key == key_escape && drop_escape_sequence()) return 0;
    return key;
}

bool printable(int key) {
    return key >= 32 && key != 127;
}

void echo(int key) {
    if (printable(key)) std::fputc(key, console.out);
}

std::string read_terminal_line(std::size_t max_chars) {
    std::string line;
    for (;;) {
        console_flush();
        int key = read_terminal_key();
        if (key < 0 || key == key_enter) break;
        if (key == 8 || key == 127) {
            if (!line.empty()) {
                line.pop_back();
                console_write("\b \b");
            }
        } else if (key == key_escape) {
            for (std::size_t i = 0; i < line.size(); ++i) console_write("\b \b");
            line.clear();
        } else if (printable(key)) {
            if (line.size() < max_chars) {
                line.push_back(static_cast<char>(key));
                echo(key);
            } else {
                console_write("\a");
            }
        }
    }
    return line;
}

// One character past max_chars is kept: a carriage return there, just before the line feed, is
// dropped, and the line still fills max_chars. Whatever lies further is not looked at.
std::string read_script_line(std::size_t max_chars) {
    std::string line;
    int byte = next_byte();
    for (; byte >= 0 && byte != '\n' && line.size() <= max_chars; byte = next_byte()) {
        line.push_back(static_cast<char>(byte));
    }
    if (byte >= 0 && byte != '\n') skip_line();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > max_chars) line.resize(max_chars);
    return line;
}

} // namespace

void console_reset() {
    console = console_state{};
    input.pos = 0;
    input.len = 0;
    console.terminal = isatty(console.in_fd) != 0;
    console.screen = console.terminal && isatty(fileno(console.out)) != 0;
    if (console.screen) console.cls_sequence = terminal_clear_sequence(std::getenv("TERM"));
}

void console_finish_input() {
    struct stat info {};
    std::size_t unread = input.len - input.pos;
    if (unread > 0 && fstat(console.in_fd, &info) == 0 && S_ISREG(info.st_mode)) {
        lseek(console.in_fd, -static_cast<off_t>(unread), SEEK_CUR);
    }
    input.pos = 0;
    input.len = 0;
}

void console_write(std::string_view text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), console.out);
    console.line_ended = text.back() == '\n';
}

void console_printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list counting;
    va_copy(counting, arguments);
    int size = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (size > 0) {
        std::string text(static_cast<std::size_t>(size) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.pop_back();
        console_write(text);
    }
    va_end(arguments);
}

void console_end_line() {
    if (!console.line_ended) console_write("\n");
}

void console_flush() {
    std::fflush(console.out);
}

void run_cls() {
    if (console.terminal && console.screen) console_write(console.cls_sequence);
}

void run_pause() {
    console_write("Press any key to continue . . .");
    console_flush();
    if (console.terminal && enter_raw()) {
        read_terminal_key();
        leave_raw();
    } else {
        next_byte();
    }
    console_write("\n");
}

int read_key_echo() {
    console_flush();
    int key = -1;
    if (console.terminal && enter_raw()) {
        key = read_terminal_key();
        leave_raw();
    } else {
        key = next_byte();
        if (key == '\n') key = key_enter;
    }
    if (key < 0) key = key_enter;
    echo(key);
    return key;
}

std::string read_line(std::size_t max_chars) {
    console_flush();
    std::string line;
    if (console.terminal && enter_raw()) {
        line = read_terminal_line(max_chars);
        leave_raw();
    } else {
        line = read_script_line(max_chars);
        console_write(line);
    }
    return line;
}

} // namespace qv::converter
