// Status-line prompts and short answers.
#pragma once

#include <cstdint>

struct prompts_state {
    bool status_line_busy = false;
};

extern prompts_state prompts;

void prompts_reset();
void begin_prompt();
void status_prompt(const char* text);
std::uint8_t prompt_key(const char* text);
int ask_yes_no();
