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
    // A short text on the cleared status line ("Loading...").
    void (*status_prompt)(const char* text) = nullptr;
    // Drops every key typed so far.
    void (*flush_keys)() = nullptr;
    // A question message: its box, then Y (1) or N and Esc (0).
    int (*ask_question)(int number) = nullptr;
    // The work area painted anew with up to `most_boxes` window boxes of the store.
    void (*draw_desktop)(int most_boxes) = nullptr;
};

extern user_interface ui;

// While one lives, the store's reports (a message box, the path on the status line) are held
// back; its questions are still asked. For a step the user did not ask for, which says in its
// own words what it left undone.
struct quiet_reports {
    quiet_reports();
    ~quiet_reports();
    quiet_reports(const quiet_reports&) = delete;
    quiet_reports& operator=(const quiet_reports&) = delete;

  private:
    int (*show_message_)(int number);
    void (*show_path_)(const char* path);
};

void user_interface_reset(); // no handlers

int ui_show_message(int number);
void ui_show_path(const char* path);
int ui_ask_yes_no();
int ui_prompt_number(std::uint16_t* value, std::uint8_t first_key, std::uint16_t low,
                     std::uint16_t high);
void ui_show_status_line();
void ui_beep_times(int n);
void ui_status_prompt(const char* text);
void ui_flush_keys();
int ui_ask_question(int number);
void ui_draw_desktop(int most_boxes);

} // namespace qv::installer::store
