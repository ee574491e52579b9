// How the store reaches the user. The store lies below the display, so the display installs
// these handlers at start; with none installed (the store tested alone) reports are silent,
// messages answer 0 and questions answer no.
#pragma once

#include <cstdint>

namespace qv::installer::store {

struct user_interface {
    int (*show_message)(int number) = nullptr;
    void (*show_path)(const char* path) = nullptr; // " (path)" on the status line
    int (*ask_yes_no)() = nullptr;
    // Number entry on the status line: 1 stored, 0 left as it was (Esc).
    int (*prompt_number)(std::uint16_t* value, std::uint8_t first_key, std::uint16_t low,
                         std::uint16_t high) = nullptr;
    void (*show_status_line)() = nullptr;
    void (*beep_times)(int n) = nullptr;
};

extern user_interface ui;

void user_interface_reset(); // no handlers

int ui_show_message(int number);
void ui_show_path(const char* path);
int ui_ask_yes_no();
int ui_prompt_number(std::uint16_t* value, std::uint8_t first_key, std::uint16_t low,
                     std::uint16_t high);
void ui_show_status_line();
void ui_beep_times(int n);

} // namespace qv::installer::store
