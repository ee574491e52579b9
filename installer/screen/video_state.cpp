/*
 * Reads mode, page and cursor from the BIOS into video, then corrects the result when a monochrome
 * card reported as text really shows graphics. That finding is kept in video_reading across
 * readings, and the colour tests work on the mode passed to them.
 */
#include "screen/video_state.h"

#include "formats/text_screen.h"
#include "platform/bios_video.h"
#include "platform/memory.h"
#include "store/settings_records.h"

namespace qv::installer::screen {

video_state video;
video_reading_state video_reading;

namespace {

using formats::video_mode_mono_graphics;
using formats::video_mode_mono_graphics_ega;
using formats::video_mode_mono_text;

// A monochrome card left in graphics mode shows few bytes that look like text.
bool mono_card_shows_graphics() {
    // Offsets 0 to 3990 in steps of 42 give 96 samples. The step is even, so in a text screen each
    // one falls on a character byte, never an attribute. At most half of them looking like text
    // means graphics.
    int text_like = 0;
    for (std::uint32_t offset = 0; offset <= 3990; offset += 42) {
        std::uint8_t b = platform::mem_get(platform::mono_video_linear + offset);
        if ((b >= 0x20 && b <= 0x7A) || (b >= 0xB0 && b <= 0xDF)) ++text_like;
    }
    return text_like <= 48;
}

} // namespace

void video_state_reset() {
    video = video_state{};
    video_reading = video_reading_state{};
}

void read_video_state() {
    platform::video_mode_info info = platform::bios_get_video_mode();
    video.mode = info.mode;
    video.columns = info.columns;
    video.page = info.page;
    // The cursor is read for the page the BIOS reported, before a graphics finding sets the page
    // to 0.
    platform::bios_get_cursor(video.page, video.cursor_position, video.cursor_shape);
    // Any other mode shows that the card has left this state, so the next mode 7 is sampled
    // afresh.
    if (video.mode != video_mode_mono_text) video_reading.mono_card_in_graphics = false;
    // The remembered finding is tested before the sample, which could now see text.
    if (video.mode == video_mode_mono_text &&
        store::global_on(store::global_look_for_mono_graphics) &&
        (video_reading.mono_card_in_graphics || mono_card_shows_graphics())) {
        video_reading.mono_card_in_graphics = true;
        video.mode = video_mode_mono_graphics;
        video.page = 0;
        video.columns = formats::screen_columns;
    }
}

bool mode_is_colour(std::uint8_t mode) {
    return mode != video_mode_mono_text && mode != video_mode_mono_graphics_ega &&
           mode != video_mode_mono_graphics;
}

// The forced setting wins over the mode, even on monochrome.
bool display_is_colour(std::uint8_t mode) {
    return store::global_on(store::global_force_colour) || mode_is_colour(mode);
}

} // namespace qv::installer::screen
