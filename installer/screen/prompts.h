// Status-line prompts and short answers.
#pragma once

#include <cstdint>

namespace qv::installer::screen {

struct prompts_state {
    bool status_line_busy = false;
};

extern prompts_state prompts;

void prompts_reset();
void begin_prompt();
void status_prompt(const char* text);
std::uint8_t prompt_key(const char* text);
int ask_yes_no();
// Number entry on the status line; Enter stores the typed number clamped into low ... high
// (1), Esc leaves the value (0). first_key 0: none.
int prompt_number(std::uint16_t* value, std::uint8_t first_key, std::uint16_t low,
                  std::uint16_t high);
void trim_trailing_spaces(char* text);

} // namespace qv::installer::screen
