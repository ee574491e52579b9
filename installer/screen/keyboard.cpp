/*
 * Turns BIOS key words into one-byte codes and runs the waiting key read. Peeking and reading
 * share one translation, so a waiting key has the same code before and after it is taken. The
 * waiting read polls so that the status line can be repainted when the minute changes, and a
 * shared nesting count keeps that polling to the outermost call.
 */
#include "screen/keyboard.h"

#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/status_line.h"
#include "store/settings_records.h"

namespace qv::installer::screen {

keyboard_state keys;

namespace {

struct extended_key {
    std::uint8_t scan;
    std::uint8_t code;
};

// Searched in this order; the first match wins.
constexpr extended_key extended_key_table[] = {
    {0x24, key_alt_j}, {0x48, key_up}, {0x50, key_down}, {0x4B, key_left}, {0x4D, key_right},
    {0x47, 208},       {0x4F, 209},    {0x49, 202},      {0x51, 203},      {0x52, 206},
    {0x53, 207},       {0x73, 180},    {0x74, 181},      {0x0F, 204},      {0x77, 183},
    {0x75, 184},       {0x4C, 195},    {0x3B, 210},      {0x3C, 211},      {0x3D, 212},
    {0x3E, 213},       {0x3F, 214},    {0x40, 215},      {0x41, 216},      {0x42, 217},
    {0x43, 218},       {0x44, 219},    {0x56, 185},      {0x57, 186},      {0x58, 187},
    {0x59, 188},       {0x60, 189},    {0x62, 190},      {0x64, 191},      {0x65, 192},
    {0x66, 193},       {0x67, 194},    {0x6A, 196},
};

constexpr std::uint16_t cursor_mode_emulated = 3;

} // namespace

void keys_reset() {
    keys = keyboard_state{};
}

// The low byte wins when it is not 0; otherwise the high byte is looked up. 0x4800 has low byte 0
// and scan 0x48, so it gives 220.
std::uint8_t translate_key_word(std::uint16_t key_word) {
    auto character = static_cast<std::uint8_t>(key_word & 0xFF);
    if (character != 0) return character;
    auto scan = static_cast<std::uint8_t>(key_word >> 8);
    for (const auto& k : extended_key_table)
        if (k.scan == scan) return k.code;
    // The result is never 0, so a 0 from peek_key can only mean that no key waits; flush_keys
    // relies on this.
    return key_other;
}

std::uint8_t peek_key() {
    std::uint16_t word = 0;
    if (!platform::bios_key_peek(word)) return 0;
    return translate_key_word(word);
}

std::uint8_t read_key() {
    return translate_key_word(platform::bios_key_read());
}

void flush_keys() {
    while (peek_key() != 0) read_key();
}

std::uint8_t get_key() {
    ++keys.nesting;
    // Read once, so that both toggles happen or neither does, even if the setting changes during
    // the wait.
    bool emulated_cursor = store::global_word(store::global_cursor_mode) == cursor_mode_emulated;
    if (emulated_cursor) toggle_cursor_cell();
    if (keys.nesting == 1) {
        keys.last_minute = platform::get_time_of_day().minutes;
        while (peek_key() == 0) {
            std::uint8_t minute = platform::get_time_of_day().minutes;
            if (!prompts.status_line_busy && store::global_word(store::global_title_refresh) != 0 &&
                minute != keys.last_minute) {
                std::uint16_t position = get_cursor();
                show_status_line();
                put_cursor(position);
                // Noted only after a repaint: a minute that changes while the status line is busy
                // is still painted once it is free.
                keys.last_minute = minute;
            }
        }
    }
    std::uint8_t code = read_key();
    if (emulated_cursor) toggle_cursor_cell();
    --keys.nesting;
    return code;
}

std::uint8_t get_key_upper() {
    std::uint8_t code = get_key();
    if (code >= 'a' && code <= 'z') code = static_cast<std::uint8_t>(code - 'a' + 'A');
    return code;
}

} // namespace qv::installer::screen
