// Keys as one-byte key codes: ordinary keys their character, extended keys the codes of the
// extended key table, any other extended key 255. get_key is the one waiting key read.
#pragma once

#include <cstdint>

constexpr std::uint8_t KEY_ALT_J = 182;
constexpr std::uint8_t KEY_UP = 220;
constexpr std::uint8_t KEY_DOWN = 221;
constexpr std::uint8_t KEY_LEFT = 222;
constexpr std::uint8_t KEY_RIGHT = 223;
constexpr std::uint8_t KEY_OTHER = 255;
constexpr std::uint8_t KEY_ESC = 27;
constexpr std::uint8_t KEY_ENTER = 13;
constexpr std::uint8_t KEY_BACKSPACE = 8;
constexpr std::uint8_t KEY_TAB = 9;
constexpr std::uint8_t KEY_CTRL_G = 7;

struct keyboard_state {
    int nesting = 0;
    std::uint8_t last_minute = 0;
};

extern keyboard_state keys;

void keys_reset();

std::uint8_t translate_key_word(std::uint16_t key_word);
std::uint8_t peek_key(); // 0 when no key waits
std::uint8_t read_key();
void flush_keys();
std::uint8_t get_key();
std::uint8_t get_key_upper();
