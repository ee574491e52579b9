#include "startup/startup.h"

#include "platform/dos.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "startup/memory_layout.h"
#include "startup/menu_loop.h"
#include "startup/video_session.h"
#include "store/file_slot.h"
#include "store/message_file.h"
#include "store/near_buffers.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"

#include <cstring>

startup_state startup;

namespace {
constexpr std::uint8_t iret_instruction = 0xCF;
constexpr std::size_t longest_current_dir = 21;
} // namespace

void startup_reset() {
    startup = startup_state{};
}

void installer_reset() {
    settings_reset();
    screen_reset();
    keys_reset();
    prompts_reset();
    message_display_reset();
    video_session_reset();
    startup_reset();
    memory_layout_reset();
    near_buffers_reset();
    store_reset();
    file_slot_reset();
    settings_files_reset();
    message_file_reset();
    data_dir.fill(0);
}

bool mouse_detect() {
    far_address vector = get_interrupt_vector(mouse_vector);
    if (vector.segment == 0 && vector.offset == 0) return false;
    if (mem_get(linear_address(vector.segment, vector.offset)) == iret_instruction) return false;
    return mouse_reset() == 0xFFFF;
}

int build_data_dir() {
    int drive = get_current_drive();
    char dir[64] = {};
    if (get_current_dir(drive + 1, dir) != 0) return 0;
    std::size_t length = strnlen(dir, sizeof dir);
    if (length > longest_current_dir) return 0;
    data_dir.fill(0);
    data_dir[0] = static_cast<char>('A' + drive);
    data_dir[1] = ':';
    data_dir[2] = '\\';
    if (length != 0) {
        std::memcpy(&data_dir[3], dir, length);
        data_dir[3 + length] = '\\';
    }
    return 1;
}

void fatal_stop(const char* text) {
    clear_status_line(7);
    set_cursor(status_row, 1);
    console_write(text);
    release_store_memory();
    program_end(1);
}

void installer_main() {
    startup.dos_major = get_dos_version();
    startup.mouse_present = mouse_detect();
    read_video_state();
    screen.colour_display = display_is_colour(video.mode);
    screen.video_segment = video_segment_for_mode(video.mode);
    clear_screen();
    paint_work_area();
    clear_status_line(15);
    if (startup.dos_major < 2) fatal_stop("Wrong DOS\r\n");
    if (build_data_dir() == 0) fatal_stop("Bad Path");
    // Read silently: only the path of a missing or wrong-sized file reaches the status line.
    load_global_settings();
    lay_out_memory();
    // The program's stack stays the host's; the layout only reserves its region.
    message_display.messages_enabled = true;
    install_menu_loop();
}
