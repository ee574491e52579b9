#include "startup/menu_loop.h"

#include "platform/dos.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/sound.h"
#include "screen/status_line.h"
#include "startup/memory_layout.h"
#include "store/settings_files.h"
#include "store/settings_records.h"

namespace {

constexpr int menu_message = 39;
constexpr int help_message = 229;

// Acts on one menu key; false when the user leaves.
bool run_menu_key(std::uint8_t key) {
    switch (key) {
    case 0: return true;
    case KEY_ESC:
    case 'X': return false;
    case 'H':
        show_installer_message(help_message);
        get_key_upper();
        return true;
    case 'R':
        prompt_key(installer_version);
        get_key_upper();
        return true;
    // The installation tasks (copy, printer, modem, colours, older notes) join here.
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G': return true;
    default: sound_signal(1); return true;
    }
}

} // namespace

int show_installer_message(int number) {
    paint_work_area();
    return show_message(number);
}

void install_menu_loop() {
    // The built-in colour set stays in force when SCREEN is missing.
    colour_set_number = screen.colour_display ? 1 : 7;
    load_colour_set(0);
    set_settings_name("NORM");
    for (;;) {
        clear_status_line();
        set_cursor(status_row, 2);
        show_status_line();
        show_installer_message(menu_message);
        std::uint8_t key = get_key_upper();
        paint_work_area();
        if (!run_menu_key(key)) break;
    }
    clear_status_line(7);
    installer_exit();
}

void installer_exit() {
    clear_status_line(7);
    release_store_memory();
    program_end(0);
}
