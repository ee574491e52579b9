// The console's record counter of the cut: "\r%d new record(s) created from file: NAME" after
// each record. The lines are formatted by hand into a buffer of the console and go out a buffer
// at a time. Into a file or a pipe every line goes: they come to a fifth of the output's size,
// and are formatted and written behind the count on a thread of their own, which is told the
// count every few thousand records; every line is written when the count ends. On a terminal,
// where each line overwrites the one before, a line is shown at most every few milliseconds, and
// the last count always.
#pragma once

#include "converter/block_pipe.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::converter {

constexpr std::chrono::milliseconds counter_refresh{5};

struct record_counter {
    std::uint64_t count = 0;   // the records counted
    std::uint64_t written = 0; // into a file or a pipe: the lines formatted (the thread's)
    std::uint64_t shown = 0;   // the count last shown on a terminal
    bool terminal = false;
    std::chrono::steady_clock::time_point shown_at{};
    // The line without its "\r": the count's decimal digits, counted up in place, right-aligned
    // before the tail " new record(s) created from file: NAME".
    std::array<char, 20 + 48> line{};
    std::size_t digits_at = 0; // where the count's first digit stands in line
    std::size_t line_end = 0;
    std::size_t length = 0;
    std::array<char, 64 * 1024> buffer{};
    // The thread that writes the lines is told the count to write them up to; it ends once it
    // has written them all and the count is finished.
    block_pipe told{0};
};

extern record_counter counter;

void counter_reset();

// Starts counting the records of the report of that name ("NOTES"); nothing is written yet.
void counter_begin(std::string_view kind_name);

// One more record.
void counter_add();

// The last count shown and everything written to the console.
void counter_end();

} // namespace qv::converter
