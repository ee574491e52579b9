#include "startup/video_session.h"

#include "formats/text_screen.h"
#include "platform/bios_data.h"
#include "platform/bios_video.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/ports.h"
#include "platform/trace.h"
#include "screen/screen_output.h"
#include "screen/video_state.h"
#include "startup/startup.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"

#include <array>
#include <cstdio>

namespace qv::installer::startup {

video_session_state video_session;

using screen::display_is_colour;
using screen::read_video_state;
using screen::video;

namespace {

using formats::video_mode_colour_text;
using formats::video_mode_mono_graphics;
using formats::video_mode_mono_text;

constexpr std::uint8_t bios_keep_screen = 0x80;

// Display controller values for registers 0-15 of the modes set directly, each row ended by
// the mark.
constexpr std::uint8_t crtc_end_mark = 0x99;
using crtc_row = std::array<std::uint8_t, 17>;
constexpr crtc_row crtc_colour_text = {
    0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, // registers 0-7
    0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00, // 8-15
    0x99};                                          // the end mark
constexpr crtc_row crtc_colour_graphics = {
    0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, // registers 0-7
    0x02, 0x01, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00, // 8-15
    0x99};                                          // the end mark
constexpr crtc_row crtc_mono_text = {
    0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, // registers 0-7
    0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00, // 8-15
    0x99};                                          // the end mark

static_assert(crtc_colour_text.back() == crtc_end_mark &&
              crtc_colour_graphics.back() == crtc_end_mark &&
              crtc_mono_text.back() == crtc_end_mark);

struct direct_mode {
    std::uint8_t mode_control = 0;
    std::uint8_t colour_select = 0;
    std::uint8_t columns = 0;
    std::uint8_t buffer_size = 0; // the screen buffer in units of 256 bytes
    const crtc_row* registers = nullptr;
};

// Modes 3 to 7.
constexpr std::uint8_t first_direct_mode = 3;
constexpr std::array<direct_mode, 5> direct_modes = {{
    {0x29, 0x30, 80, 0x10, &crtc_colour_text},
    {0x2A, 0x30, 40, 0x40, &crtc_colour_graphics},
    {0x2E, 0x30, 40, 0x40, &crtc_colour_graphics},
    {0x1E, 0x3F, 80, 0x40, &crtc_colour_graphics},
    {0x29, 0x30, 80, 0x10, &crtc_mono_text},
}};

// The monochrome graphics card's controller, registers 0-11, and its mode-control values.
using mono_card_registers = std::array<std::uint8_t, 12>;
constexpr mono_card_registers mono_card_text = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06,
                                                0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
constexpr mono_card_registers mono_card_graphics = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                                    0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
constexpr std::uint8_t mono_card_text_off = 0x20;
constexpr std::uint8_t mono_card_text_on = 0x28;
constexpr std::uint8_t mono_card_graphics_off = 0x02;
constexpr std::uint8_t mono_card_graphics_on = 0x0A;
constexpr std::uint8_t mono_card_allow_graphics = 0x01;

constexpr std::uint16_t cursor_mode_start_shape_back = 0;
constexpr std::uint16_t cursor_mode_session_shape_back = 2;

// The modes found whose screen is neither saved nor restored: graphics modes whose picture the
// 4000 bytes of a text screen would not hold.
bool screen_can_be_saved(std::uint8_t mode) {
    return mode != 13 && mode != 14 && mode != 15 && mode != 17 && mode != 19;
}

void program_crtc(std::uint16_t index_port, std::uint8_t reg, std::uint8_t value) {
    platform::port_out(index_port, reg);
    platform::port_out(static_cast<std::uint16_t>(index_port + platform::crtc_data_port_offset),
                       value);
}

void set_mode_directly(std::uint8_t mode) {
    const direct_mode& d = direct_modes[mode - first_direct_mode];
    // Mode 7 is the monochrome card's, the others the colour card's. (A colour display by the
    // force-colour setting still has its monochrome card for mode 7.)
    const bool colour = mode != video_mode_mono_text;
    const std::uint16_t index =
        colour ? platform::colour_crtc_index_port : platform::mono_crtc_index_port;
    const auto mode_control =
        static_cast<std::uint16_t>(index + platform::mode_control_port_offset);
    const auto colour_select =
        static_cast<std::uint16_t>(index + platform::colour_select_port_offset);
    // The display stays off while the controller is reprogrammed.
    platform::port_out(mode_control, colour ? 0x00 : 0x01);
    for (std::uint8_t reg = 0; (*d.registers)[reg] != crtc_end_mark; ++reg)
        program_crtc(index, reg, (*d.registers)[reg]);
    platform::port_out(mode_control, d.mode_control);
    platform::port_out(colour_select, d.colour_select);
    // The BIOS's bytes for the mode, as its own mode set leaves them: the buffer length is the
    // whole word, in bytes.
    platform::mem_put(platform::bda_video_mode, mode);
    platform::mem_put(platform::bda_video_columns, d.columns);
    platform::mem_put_word(platform::bda_video_page_bytes,
                           static_cast<std::uint16_t>(d.buffer_size << 8));
    if (mode >= 4 && mode <= 6) {
        platform::mem_put(platform::bda_palette, video_session.palette);
        platform::port_out(colour_select, video_session.palette);
    }
}

void program_mono_card(const mono_card_registers& values) {
    for (std::size_t reg = 0; reg < values.size(); ++reg)
        program_crtc(platform::mono_crtc_index_port, static_cast<std::uint8_t>(reg), values[reg]);
}

constexpr auto mono_mode_control_port =
    static_cast<std::uint16_t>(platform::mono_crtc_index_port + platform::mode_control_port_offset);

void switch_mono_card_to_text() {
    platform::port_out(mono_mode_control_port, mono_card_text_off);
    program_mono_card(mono_card_text);
    platform::port_out(mono_mode_control_port, mono_card_text_on);
    screen::video_reading.mono_card_in_graphics = false;
}

void switch_mono_card_to_graphics() {
    platform::port_out(platform::mono_config_port, mono_card_allow_graphics);
    platform::port_out(mono_mode_control_port, mono_card_graphics_off);
    program_mono_card(mono_card_graphics);
    platform::port_out(mono_mode_control_port, mono_card_graphics_on);
    screen::video_reading.mono_card_in_graphics = true;
}

// The 4000 bytes of the text screen and the store's screen save area, either way. The area
// lies in the store, the screen outside it, so the store's checks are off for the copy.
void copy_screen(bool to_store, std::uint16_t segment) {
    const std::uint32_t screen = platform::linear_address(segment, 0);
    const std::uint32_t count = formats::screen_bytes;
    store::store_checks(false);
    if (store::text_store.in_expanded_memory) {
        const std::uint32_t area = store::store_frame_linear(store::text_store.screen_save);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (to_store)
                platform::mem_put(area + i, platform::mem_get(screen + i));
            else
                platform::mem_put(screen + i, platform::mem_get(area + i));
        }
    } else if (to_store) {
        store::store_move(screen, screen + count - 1, store::text_store.screen_save);
    } else {
        store::store_move(store::text_store.screen_save, store::text_store.screen_save + count - 1,
                          screen);
    }
    store::store_checks(true);
}

// The copies between video memory and the store are events of the machine's memory: traced,
// so that a run shows whether and when the screen went and came back.
void trace_screen_copy(const char* what, std::uint16_t segment) {
    char line[32];
    std::snprintf(line, sizeof line, "%s %04X", what, segment);
    platform::trace_line(line);
}

void save_screen() {
    if (!video_session.screen_save) return;
    video_session.saved_segment = screen::display.video_segment;
    copy_screen(true, video_session.saved_segment);
    trace_screen_copy("screen-save", video_session.saved_segment);
}

void restore_screen() {
    if (!video_session.screen_save || video_session.saved_segment == 0) return;
    copy_screen(false, video_session.saved_segment);
    trace_screen_copy("screen-restore", video_session.saved_segment);
}

// Modes 4-7 by the controller when the direct setting is on; mode 3 only when its own
// setting is on as well.
bool set_directly(std::uint8_t mode) {
    if (!store::global_on(store::global_direct_modes)) return false;
    if (mode == video_mode_colour_text) return store::global_on(store::global_direct_mode_3);
    return mode >= 4 && mode <= 7;
}

} // namespace

void video_session_reset() {
    video_session = video_session_state{};
}

void set_video_mode(std::uint8_t mode) {
    if (mode == video_mode_mono_graphics) {
        switch_mono_card_to_graphics();
        return;
    }
    if (set_directly(mode))
        set_mode_directly(mode);
    else
        platform::bios_set_video_mode(static_cast<std::uint8_t>(mode | bios_keep_screen));
    // Any other mode set reprograms the display, which ends the monochrome card's graphics.
    screen::video_reading.mono_card_in_graphics = false;
}

void start_video_session() {
    if (startup.mouse_present) platform::mouse_driver_off();
    read_video_state();
    video_session.found = video;
    video_session.found_mono_graphics = video.mode == video_mode_mono_graphics;

    const bool colour = display_is_colour(video.mode);
    store::colour_sets.colour_display = colour;
    video_session.screen_save = screen_can_be_saved(video.mode);
    video_session.mode = colour ? video_mode_colour_text : video_mode_mono_text;
    video_session.cursor_shape = colour ? colour_cursor_shape : mono_cursor_shape;
    video_session.start_shape = video.cursor_shape;
    if (!colour && video_session.start_shape == colour_cursor_shape)
        video_session.start_shape = mono_cursor_shape;
    video_session.palette = platform::mem_get(platform::bda_palette);

    video_session.page = 0;
    screen::display.display_page = video_session.page;
    screen::display.video_segment = screen::video_segment_for_mode(video_session.mode);

    const bool save_after_mode_change = store::global_on(store::global_save_after_mode_change);
    if (!save_after_mode_change) save_screen();
    // "Never change the video mode" holds for the monochrome graphics card too: its switch to
    // text would not be undone at the end.
    if (!store::global_on(store::global_keep_video_mode)) {
        if (video_session.found_mono_graphics && !store::global_on(store::global_force_colour))
            switch_mono_card_to_text();
        else if (video_session.mode != video.mode)
            set_video_mode(video_session.mode);
    }
    if (video.page != 0) platform::bios_select_page(0);
    const std::uint16_t cursor_mode = store::global_word(store::global_cursor_mode);
    if (cursor_mode == cursor_mode_start_shape_back ||
        cursor_mode == cursor_mode_session_shape_back)
        platform::bios_set_cursor_shape(video_session.cursor_shape);
    if (save_after_mode_change) save_screen();
    screen::set_cursor(screen::status_row, screen::screen_columns);
}

void end_video_session() {
    const screen::video_state& found = video_session.found;
    const bool restore_before_mode_change = store::global_on(store::global_save_after_mode_change);
    if (restore_before_mode_change) restore_screen();
    if (found.mode != video_session.mode && !store::global_on(store::global_keep_video_mode))
        set_video_mode(found.mode);
    if (found.page != video_session.page) platform::bios_select_page(found.page);
    platform::bios_set_cursor(found.page, static_cast<std::uint8_t>(found.cursor_position >> 8),
                              static_cast<std::uint8_t>(found.cursor_position & 0xFF));
    const std::uint16_t cursor_mode = store::global_word(store::global_cursor_mode);
    if (cursor_mode == cursor_mode_start_shape_back)
        platform::bios_set_cursor_shape(video_session.start_shape);
    else if (cursor_mode == cursor_mode_session_shape_back)
        platform::bios_set_cursor_shape(video_session.cursor_shape);
    if (!restore_before_mode_change) restore_screen();
    if (startup.mouse_present) platform::mouse_driver_on();
}

} // namespace qv::installer::startup
