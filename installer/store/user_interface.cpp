/*
 * Forwards the store's reports and questions through the handler pointers in the shared ui table,
 * testing for null on each call, so a handler can be swapped between calls.
 */
#include "store/user_interface.h"

namespace qv::installer::store {

user_interface ui;

void user_interface_reset() {
    ui = user_interface{};
}

// The initialisers save both pointers before the body clears them. A nested instance saves and
// restores nulls, so reports return only when the outermost one ends.
quiet_reports::quiet_reports() : show_message_(ui.show_message), show_path_(ui.show_path) {
    ui.show_message = nullptr;
    ui.show_path = nullptr;
}

// Overwrites any handler put in these two slots meanwhile.
quiet_reports::~quiet_reports() {
    ui.show_message = show_message_;
    ui.show_path = show_path_;
}

int ui_show_message(int number) {
    return ui.show_message != nullptr ? ui.show_message(number) : 0;
}

void ui_show_path(const char* path) {
    if (ui.show_path != nullptr) ui.show_path(path);
}

int ui_ask_yes_no() {
    return ui.ask_yes_no != nullptr ? ui.ask_yes_no() : 0;
}

// Without a handler *value stays untouched, as after Esc.
int ui_prompt_number(std::uint16_t* value, std::uint8_t first_key, std::uint16_t low,
                     std::uint16_t high) {
    return ui.prompt_number != nullptr ? ui.prompt_number(value, first_key, low, high) : 0;
}

void ui_show_status_line() {
    if (ui.show_status_line != nullptr) ui.show_status_line();
}

void ui_beep_times(int n) {
    if (ui.beep_times != nullptr) ui.beep_times(n);
}

void ui_status_prompt(const char* text) {
    if (ui.status_prompt != nullptr) ui.status_prompt(text);
}

void ui_flush_keys() {
    if (ui.flush_keys != nullptr) ui.flush_keys();
}

// The 0 given without a handler makes load_window_file refuse a file whose ends were mended.
int ui_ask_question(int number) {
    return ui.ask_question != nullptr ? ui.ask_question(number) : 0;
}

void ui_draw_desktop(int most_boxes) {
    if (ui.draw_desktop != nullptr) ui.draw_desktop(most_boxes);
}

} // namespace qv::installer::store
