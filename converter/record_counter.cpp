#include "converter/record_counter.h"

#include "converter/console.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace qv::converter {

record_counter counter;
block_writer console_writer;

namespace {

constexpr std::string_view tail_start = " new record(s) created from file: ";
constexpr std::size_t most_digits = 20;

// Counts the digits up by one, a carry at a time; a new leading digit when all were 9.
void count_up() {
    std::size_t at = most_digits;
    while (at > counter.digits_at && counter.line[at - 1] == '9') counter.line[--at] = '0';
    if (at > counter.digits_at) {
        ++counter.line[at - 1];
    } else if (counter.digits_at > 0) {
        counter.line[--counter.digits_at] = '1';
    }
}

void put_line() {
    counter.buffer[counter.length++] = '\r';
    std::size_t size = counter.line_end - counter.digits_at;
    std::memcpy(counter.buffer.data() + counter.length, counter.line.data() + counter.digits_at,
                size);
    counter.length += size;
}

void write_out() {
    console_write(std::string_view(counter.buffer.data(), counter.length));
    counter.length = 0;
}

bool send_to_console(block_writer&, std::span<const std::uint8_t> block) {
    console_write(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    return true;
}

// "\r" and the line, to the writer of the lines: straight into its block where they fit.
void send_line() {
    std::size_t size = counter.line_end - counter.digits_at;
    const char* line = counter.line.data() + counter.digits_at;
    std::span<std::uint8_t> room = writer_room(console_writer);
    if (room.size() > size) {
        room[0] = '\r';
        std::memcpy(room.data() + 1, line, size);
        writer_advance(1 + size, console_writer);
        return;
    }
    static constexpr std::uint8_t carriage_return[] = {'\r'};
    writer_put_run(carriage_return, console_writer);
    writer_put_run({reinterpret_cast<const std::uint8_t*>(line), size}, console_writer);
}

void show() {
    put_line();
    write_out();
    console_flush();
    counter.shown = counter.count;
    counter.shown_at = std::chrono::steady_clock::now();
}

} // namespace

void counter_reset() {
    writer_reset(console_writer);
    counter.count = 0;
    counter.shown = 0;
    counter.terminal = false;
    counter.shown_at = {};
    counter.line.fill('0');
    counter.digits_at = most_digits;
    counter.line_end = most_digits;
    counter.length = 0;
}

void counter_begin(std::string_view kind_name) {
    counter_reset();
    std::size_t name_length =
        std::min(kind_name.size(), counter.line.size() - most_digits - tail_start.size());
    char* tail = counter.line.data() + most_digits;
    std::memcpy(tail, tail_start.data(), tail_start.size());
    std::memcpy(tail + tail_start.size(), kind_name.data(), name_length);
    counter.line_end = most_digits + tail_start.size() + name_length;
    int fd = fileno(console.out);
    counter.terminal = fd >= 0 && isatty(fd) != 0;
    if (!counter.terminal) writer_open_to(console_writer, send_to_console);
}

void counter_add() {
    ++counter.count;
    count_up();
    if (counter.terminal) {
        if (counter.shown == 0 ||
            std::chrono::steady_clock::now() - counter.shown_at >= counter_refresh) {
            show();
        }
        return;
    }
    send_line();
}

void counter_end() {
    if (counter.terminal) {
        if (counter.shown != counter.count) show();
        return;
    }
    writer_flush(console_writer);
}

} // namespace qv::converter
