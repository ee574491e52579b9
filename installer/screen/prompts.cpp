#include "screen/prompts.h"

#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/screen_output.h"
#include "screen/sound.h"
#include "screen/status_line.h"

#include <cstring>

namespace qv::installer::screen {

prompts_state prompts;

void prompts_reset() {
    prompts = prompts_state{};
}

void begin_prompt() {
    clear_status_line();
    set_cursor(status_row, 2);
    prompts.status_line_busy = true;
}

void status_prompt(const char* text) {
    begin_prompt();
    console_write(text);
}

std::uint8_t prompt_key(const char* text) {
    status_prompt(text);
    sound_signal(signal_kind::attention);
    std::uint8_t code = 0;
    while ((code = peek_key()) == 0) {
    }
    return code;
}

int ask_yes_no() {
    for (;;) {
        std::uint8_t key = get_key_upper();
        if (key == key_esc || key == 'N') return 0;
        if (key == 'Y') return 1;
        sound_signal(signal_kind::refusal);
    }
}

namespace {

constexpr int most_digits = 6;
// The largest accumulator a further digit can still be appended to without passing 65535.
constexpr std::uint16_t last_safe_tens = 6553;

int read_number(std::uint16_t* value, std::uint8_t first_key, std::uint16_t low,
                std::uint16_t high) {
    std::uint16_t accumulator = 0;
    int digits = 0;
    for (;;) {
        std::uint8_t key = first_key;
        if (key != 0)
            first_key = 0;
        else
            key = get_key();
        if (key == key_backspace || key == key_left) {
            if (digits > 0) {
                console_write("\b \b");
                accumulator = static_cast<std::uint16_t>(accumulator / 10);
                --digits;
            }
        } else if (key == key_enter) {
            if (digits > 0) *value = accumulator;
            if (*value < low) *value = low;
            if (*value > high) *value = high;
            return 1;
        } else if (key == key_esc) {
            return 0;
        } else if (key >= '0' && key <= '9' && digits < most_digits) {
            // A digit that would pass 65535 is dropped without a sound.
            if (accumulator < last_safe_tens || (accumulator == last_safe_tens && key <= '5')) {
                accumulator = static_cast<std::uint16_t>(accumulator * 10 + (key - '0'));
                console_char(key);
                ++digits;
            }
        } else {
            sound_signal(signal_kind::refusal);
        }
    }
}

} // namespace

int prompt_number(std::uint16_t* value, std::uint8_t first_key, std::uint16_t low,
                  std::uint16_t high) {
    begin_prompt();
    console_printf("(%u) Number: ", static_cast<unsigned>(*value));
    int result = read_number(value, first_key, low, high);
    show_status_line();
    return result;
}

void trim_trailing_spaces(char* text) {
    for (std::size_t length = std::strlen(text); length > 0 && text[length - 1] == ' '; --length)
        text[length - 1] = 0;
}

} // namespace qv::installer::screen
