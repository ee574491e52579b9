/*
 * Carries the installer from the start of the video session to the end of the program. Once the
 * colour set, settings name and message file check are in place, a loop shows the menu, reads one
 * upper-case key and hands it to a task; the menu comes back when the task returns. A leaving key
 * breaks the loop, and the closing steps then undo the session before the program ends.
 */
#include "startup/menu_loop.h"

#include "formats/window_data_format.h"
#include "platform/dos.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/sound.h"
#include "screen/status_line.h"
#include "startup/memory_layout.h"
#include "startup/startup.h"
#include "startup/video_session.h"
#include "store/message_file.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "tasks/colour_setup.h"
#include "tasks/file_copy.h"
#include "tasks/modem_setup.h"
#include "tasks/note_conversion.h"
#include "tasks/printer_setup.h"

namespace qv::installer::startup {

namespace {

constexpr int menu_message = 39;
constexpr int help_message = 229;

// Acts on one menu key; false when the user leaves.
bool run_menu_key(std::uint8_t key) {
    switch (key) {
    // Key 0 is passed over without the refusal sound; the menu is shown again.
    case 0: return true;
    case screen::key_esc:
    case 'X': return false;
    case 'H':
        screen::show_installer_message(help_message);
        screen::get_key_upper();
        return true;
    case 'R':
        screen::prompt_key(installer_version);
        screen::get_key_upper();
        return true;
    // The installation tasks: copy, printer, modem, colours, older notes.
    case 'A': tasks::copy_files(0); return true;
    case 'B': tasks::copy_files(1); return true;
    case 'C': tasks::setup_printer(); return true;
    case 'D': tasks::setup_modem(); return true;
    case 'E': tasks::setup_colours(); return true;
    case 'F': tasks::convert_notes(tasks::conversion_direction::px_to_wd); return true;
    case 'G': tasks::convert_notes(tasks::conversion_direction::wd_to_px); return true;
    default: screen::sound_signal(screen::signal_kind::refusal); return true;
    }
}

} // namespace

void install_menu_loop() {
    // Must come first: it decides colour_display, which picks set 1 or 7 next, and the segment
    // that drawing uses.
    start_video_session();
    // The built-in colour set stays in force when SCREEN is missing.
    store::colour_sets.number = store::colour_sets.colour_display ? 1 : 7;
    store::load_colour_set(store::colour_set_choice::current);
    store::set_settings_name(formats::default_settings_name);
    check_message_file_version();
    for (;;) {
        screen::clear_status_line();
        screen::set_cursor(screen::status_row, 2);
        screen::show_status_line();
        screen::show_installer_message(menu_message);
        std::uint8_t key = screen::get_key_upper();
        // The menu is wiped before the key is acted on, so a task starts on an empty work area.
        screen::paint_work_area();
        if (!run_menu_key(key)) break;
    }
    store::close_message_file();
    screen::clear_status_line(screen::attribute_normal);
    // A saved screen is copied back out of the store here, so this must precede installer_exit,
    // which releases the store's expanded memory.
    end_video_session();
    installer_exit();
}

void installer_exit() {
    screen::clear_status_line(screen::attribute_normal);
    release_store_memory();
    platform::program_end(0);
}

} // namespace qv::installer::startup
