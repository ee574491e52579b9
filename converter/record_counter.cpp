#include "converter/record_counter.h"

#include "converter/console.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace qv::converter {

record_counter counter;

namespace {

constexpr std::string_view tail_start = " new record(s) created from file: ";
constexpr std::size_t most_digits = 20;
constexpr std::size_t longest_line = 1 + sizeof(record_counter::line);
// Into a file or a pipe, the thread that writes the lines is told the count this often.
constexpr std::uint64_t count_told_every = 4096;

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

// The lines of the counts after the last one written, up to `count`, a buffer at a time.
void write_lines(std::uint64_t count) {
    for (; counter.written < count; ++counter.written) {
        count_up();
        put_line();
        if (counter.buffer.size() - counter.length < longest_line) write_out();
    }
}

// The thread: the lines up to each count it is told, until it is told the last.
void write_lines_behind() {
    std::uint64_t count = 0;
    while (counter.told.take_up_to(count)) write_lines(count);
}

void tell_count() {
    counter.told.start(write_lines_behind);
    counter.told.hand_over_up_to(counter.count);
}

// Every line written so far on the thread, and the thread ended.
void settle_lines() {
    if (!counter.told.running()) return;
    counter.told.hand_over_up_to(counter.count);
    counter.told.finish();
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
    settle_lines();
    counter.told.reset();
    counter.count = 0;
    counter.written = 0;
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
}

void counter_add() {
    ++counter.count;
    if (counter.terminal) {
        count_up();
        if (counter.shown == 0 ||
            std::chrono::steady_clock::now() - counter.shown_at >= counter_refresh) {
            show();
        }
        return;
    }
    if (counter.count % count_told_every == 0) tell_count();
}

void counter_end() {
    if (counter.terminal) {
        if (counter.shown != counter.count) show();
        return;
    }
    settle_lines();
    write_lines(counter.count);
    write_out();
}

} // namespace qv::converter
