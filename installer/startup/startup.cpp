/*
 * Takes the program from its entry to the menu: it looks for DOS and the mouse, reads the video
 * state, paints the screen, checks the DOS version and the current directory, reads the settings
 * and lays out memory. The order counts, since a fatal stop writes on the screen and so needs the
 * video segment set first, and since slot paths begin with the data directory. Messages are
 * enabled only after memory is laid out, and fetching one marked record from the message file is
 * the last test.
 */
#include "startup/startup.h"

#include "formats/message_file_format.h"
#include "platform/dos.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "screen/console.h"
#include "screen/desktop.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/store_dialogue.h"
#include "screen/video_state.h"
#include "startup/memory_layout.h"
#include "startup/menu_loop.h"
#include "startup/video_session.h"
#include "store/file_slot.h"
#include "store/message_file.h"
#include "store/near_buffers.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"
#include "store/window_file.h"
#include "tasks/colour_setup.h"
#include "tasks/file_copy.h"

#include <cstring>

namespace qv::installer::startup {

startup_state startup;

namespace {
constexpr std::uint8_t iret_instruction = 0xCF;
// With "C:\" in front and a backslash behind, 21 characters make 3 + 21 + 1 = 25, which with the
// final NUL fills the 26 bytes of data_dir.
constexpr std::size_t longest_current_dir = 21;
} // namespace

void startup_reset() {
    startup = startup_state{};
}

void installer_reset() {
    store::settings_reset();
    screen::screen_reset();
    screen::keys_reset();
    screen::prompts_reset();
    screen::message_display_reset();
    screen::desktop_reset();
    screen::video_state_reset();
    video_session_reset();
    startup_reset();
    tasks::colour_setup_reset();
    memory_layout_reset();
    store::near_buffers_reset();
    store::store_reset();
    store::file_slot_reset();
    store::settings_files_reset();
    store::message_file_reset();
    store::window_file_reset();
    store::data_dir.fill(0);
    tasks::file_copy_reset();
    screen::install_store_dialogue();
}

// Looks at the interrupt vector before calling the driver: a null vector, or a handler that starts
// with an interrupt return, means there is no driver to ask. An installed driver answers the reset
// with FFFF.
bool mouse_detect() {
    platform::far_address vector = platform::get_interrupt_vector(platform::mouse_vector);
    if (vector.segment == 0 && vector.offset == 0) return false;
    if (platform::mem_get(platform::linear_address(vector.segment, vector.offset)) ==
        iret_instruction)
        return false;
    return platform::mouse_reset() == 0xFFFF;
}

int build_data_dir() {
    int drive = platform::get_current_drive();
    char dir[64] = {};
    // The drive number counts from 0 for A, but DOS counts from 1 in this call and takes 0 as the
    // default drive.
    if (platform::get_current_dir(drive + 1, dir) != 0) return 0;
    std::size_t length = strnlen(dir, sizeof dir);
    if (length > longest_current_dir) return 0;
    store::data_dir.fill(0);
    store::data_dir[0] = static_cast<char>('A' + drive);
    store::data_dir[1] = ':';
    store::data_dir[2] = '\\';
    // DOS gives the directory without drive or leading backslash, so the root comes back empty and
    // "C:\" is already complete; "QV" becomes "C:\QV\".
    if (length != 0) {
        std::memcpy(&store::data_dir[3], dir, length);
        store::data_dir[3 + length] = '\\';
    }
    return 1;
}

// Writes straight to the console instead of fetching a message, so it works before the message
// file can be read. It can also run before lay_out_memory, so release_store_memory must cope with
// a layout not yet made. The exit code is 1, against 0 from installer_exit.
void fatal_stop(const char* text) {
    screen::clear_status_line(screen::attribute_normal);
    screen::set_cursor(screen::status_row, 1);
    screen::console_write(text);
    release_store_memory();
    platform::program_end(1);
}

void installer_main() {
    start_installer();
    install_menu_loop();
}

void start_installer() {
    startup.dos_major = platform::get_dos_version();
    startup.mouse_present = mouse_detect();
    screen::read_video_state();
    store::colour_sets.colour_display = screen::display_is_colour(screen::video.mode);
    screen::display.video_segment = screen::video_segment_for_mode(screen::video.mode);
    screen::clear_screen();
    screen::paint_work_area();
    screen::clear_status_line(screen::attribute_bright);
    // The version was read first but is judged only here, once the screen is ready to show the
    // refusal.
    if (startup.dos_major < 2) fatal_stop("Wrong DOS\r\n");
    if (build_data_dir() == 0) fatal_stop("Bad Path");
    // Read silently: only the path of a missing or wrong-sized file reaches the status line.
    store::load_global_settings();
    lay_out_memory();
    // The program's stack stays the host's; the layout only reserves its region.
    screen::message_display.messages_enabled = true;
    check_message_file_version();
}

void check_message_file_version() {
    // The fetch gives a record with its header bytes, or the fallback record.
    const std::uint8_t* record = store::get_message(formats::format_marker_message);
    if (record[formats::window_text_at] != formats::format_marker)
        fatal_stop("Use new MENU.WD\r\n");
}

} // namespace qv::installer::startup
