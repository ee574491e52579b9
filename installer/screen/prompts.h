// Status-line prompts and short answers: a text, a wait for Esc, yes or no, a number, a short
// text, a key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::installer::screen {

struct prompts_state {
    // A prompt holds the status line: the key wait does not write the title over it.
    bool status_line_busy = false;
};

extern prompts_state prompts;

// Text entry keeps at most this many characters, whatever the caller's buffer could take.
constexpr std::size_t longest_text_entry = 30;

void prompts_reset();
// Status line cleared in its colour, cursor to its second column, the line taken.
void begin_prompt();
// The text as it is (never a format) on a freshly begun status line.
void status_prompt(const char* text);
// Shows the text, calls for attention and waits for a key, which it leaves for the caller.
std::uint8_t prompt_key(const char* text);
// "   Press <Esc>" at the cursor (moved left to column 60 when it would not fit); every other
// key is refused. The caller puts the title back.
void wait_escape();
// A block running from 18 cells right of the cursor towards it, a cell a tick, until a key
// waits or it arrives.
void attention_sweep();
// 1 for Y, 0 for N or Esc; other keys are refused. Prints nothing.
int ask_yes_no();
// Number entry on the status line; Enter stores the typed number clamped into low ... high
// (1), Esc leaves the value (0). first_key 0: none.
int prompt_number(std::uint16_t* value, std::uint8_t first_key, std::uint16_t low,
                  std::uint16_t high);
// The same, the prompt stating the numbers taken: "(9) Number, 9 to 11: ". Typed numbers are
// clamped into low ... high; `said_low` is the lowest the caller will act on.
int prompt_number_stating(std::uint16_t* value, std::uint16_t said_low, std::uint16_t low,
                          std::uint16_t high);
// Text entry on the status line, at most min(max_length, 30) characters: Enter or Tab stores
// what was typed (or keeps the old text when nothing was) without trailing blanks (1), Esc
// leaves the text (0). Ctrl-G takes the next key as a character, control keys included. The
// buffer holds at least min(max_length, 30) + 1 bytes.
int prompt_text(char* text, std::size_t max_length);
// Whether a key code can be entered as a character of a typed text; `escaped`: it follows
// Ctrl-G, which lets control characters in.
bool is_text_character(std::uint8_t code, bool escaped);
void trim_trailing_spaces(char* text);

} // namespace qv::installer::screen
