#include "screen/prompts.h"

#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/screen_output.h"
#include "screen/sound.h"
#include "screen/status_line.h"

#include "store/settings_records.h"

#include <algorithm>
#include <array>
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

namespace {

// "   Press <Esc>" is 14 characters; from column 60 it ends well inside the row.
constexpr int last_escape_prompt_column = screen_columns - 20;
constexpr int sweep_reach = 18;
constexpr std::uint8_t full_block = 219;

std::uint8_t get_key_after_sweep() {
    if (store::global_word(store::global_attention_sweep) != 0) attention_sweep();
    return get_key_upper();
}

} // namespace

void attention_sweep() {
    const int start = display.cursor_column;
    int column = std::min(screen_columns - 2, start + sweep_reach);
    // The console cursor walks with the block and the BIOS cursor follows at each character.
    while (column > start && peek_key() == 0) {
        display.cursor_column = static_cast<std::uint8_t>(column);
        console_putc(full_block);
        --display.cursor_column;
        delay_ticks(1);
        console_putc(' ');
        display.cursor_column = static_cast<std::uint8_t>(display.cursor_column - 2);
        column = display.cursor_column;
    }
    set_cursor(display.cursor_row + 1, start + 1);
}

void wait_escape() {
    if (display.cursor_column > last_escape_prompt_column)
        set_cursor(display.cursor_row + 1, last_escape_prompt_column + 1);
    console_write("   Press <Esc>");
    prompts.status_line_busy = true;
    while (get_key_after_sweep() != key_esc) sound_signal(signal_kind::refusal);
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

int prompt_number_stating(std::uint16_t* value, std::uint16_t said_low, std::uint16_t low,
                          std::uint16_t high) {
    begin_prompt();
    console_printf("(%u) Number, %u to %u: ", static_cast<unsigned>(*value),
                   static_cast<unsigned>(said_low), static_cast<unsigned>(high));
    int result = read_number(value, 0, low, high);
    show_status_line();
    return result;
}

bool is_text_character(std::uint8_t code, bool escaped) {
    // The codes of cursor and function keys (180-223, and 255 for the rest) are those of block
    // and frame glyphs, which no name or answer holds: such a key is refused, never stored as
    // a character, even after Ctrl-G.
    constexpr std::uint8_t first_drawing_glyph = 176;
    constexpr std::uint8_t last_extended_code = 223;
    if (code == 0 || code == key_other) return false;
    if (code >= first_drawing_glyph && code <= last_extended_code) return false;
    // Control characters are let in only on purpose, through Ctrl-G.
    if (code < ' ' || code == 127) return escaped;
    return true;
}

int prompt_text(char* text, std::size_t max_length) {
    begin_prompt();
    console_printf("(%s) > ", text);
    const std::size_t limit = std::min(max_length, longest_text_entry);
    // The caller's text changes only when the entry is confirmed.
    std::array<char, longest_text_entry + 1> entry{};
    std::size_t typed = 0;
    for (;;) {
        std::uint8_t key = get_key();
        bool escaped = false;
        if (key == key_ctrl_g) {
            sound_signal(signal_kind::special_step);
            key = get_key();
            escaped = true;
        } else if (key == key_backspace || key == key_left) {
            if (typed > 0) {
                console_write("\b \b");
                --typed;
            }
            continue;
        } else if (key == key_tab || key == key_enter) {
            if (typed > 0) {
                std::memcpy(text, entry.data(), typed);
                text[typed] = 0;
            }
            trim_trailing_spaces(text);
            show_status_line();
            return 1;
        } else if (key == key_esc) {
            show_status_line();
            return 0;
        }
        if (typed < limit && is_text_character(key, escaped)) {
            entry[typed++] = static_cast<char>(key);
            // Echoed as its glyph: a control character entered on purpose must not move the
            // cursor, or the rubout of Backspace would land elsewhere.
            console_put_glyph(key);
        } else {
            sound_signal(signal_kind::refusal);
        }
    }
}

void trim_trailing_spaces(char* text) {
    for (std::size_t length = std::strlen(text); length > 0 && text[length - 1] == ' '; --length)
        text[length - 1] = 0;
}

} // namespace qv::installer::screen
