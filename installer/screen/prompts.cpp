#include "screen/prompts.h"

#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/screen_output.h"
#include "screen/sound.h"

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
    sound_signal(2);
    std::uint8_t code = 0;
    while ((code = peek_key()) == 0) {
    }
    return code;
}

int ask_yes_no() {
    for (;;) {
        std::uint8_t key = get_key_upper();
        if (key == KEY_ESC || key == 'N') return 0;
        if (key == 'Y') return 1;
        sound_signal(1);
    }
}
