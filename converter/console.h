// The converter's console: formatted output, "cls", "pause", one key with echo and line input.
// On a terminal keys are read raw (the terminal is always put back); otherwise standard input is
// read as a script of bytes: a key is the next byte, a line ends at the next line feed. Input is
// read in blocks either way.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qv::converter {

struct console_state {
    int in_fd = 0;
    std::FILE* out = stdout;
    bool terminal = false;    // input is a terminal: keys raw, lines edited; else a byte script
    bool screen = false;      // output is a terminal too: "cls" clears it
    std::string cls_sequence; // what clears that terminal; empty when it cannot clear
    bool line_ended = true;   // nothing written yet, or a line feed last
};

extern console_state console;

// Input from standard input, output to standard output, each looked at for a terminal; the
// clear-screen string from TERM.
void console_reset();

// Gives back to standard input what was read ahead and not used, where it can seek (a file), so
// that a program after this one reads on from the end of the answers.
void console_finish_input();

void console_write(std::string_view text);
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_flush();
// A line feed, unless the last line written has one: the shell's prompt after the program's
// end starts a line of its own.
void console_end_line();

// Clears the screen and homes the cursor; writes nothing unless input and output are a terminal
// that can clear.
void run_cls();

// "Press any key to continue . . .", one key (one byte of a script, none at its end), a line end.
void run_pause();

// One key, echoed when printable. Enter is 13; the end of the input answers Enter.
int read_key_echo();

// A line of at most max_chars characters, echoed; Enter ends it. On a terminal, backspace
// erases and Esc clears the line; a script line is cut to max_chars, and only that much of it is
// kept however long it is. The end of the input ends the line.
std::string read_line(std::size_t max_chars);

} // namespace qv::converter
