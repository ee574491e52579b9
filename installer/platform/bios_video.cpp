/*
 * Emulates the BIOS video services by keeping the BIOS data area and video memory as a BIOS would;
 * nothing is drawn here. A mode set looks up the mode's layout, writes its bytes to the data area
 * and fills the screen memory. The cursor, page and query functions then work on those bytes, so
 * video_reset or bios_set_video_mode has to come before them. Whether a monochrome card shows
 * graphics is kept apart, in `ports.mono_graphics`.
 */
#include "platform/bios_video.h"

#include <cstdio>
#include <string>

#include "platform/bios_data.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/trace.h"

namespace qv::platform {

namespace {

struct mode_layout {
    std::uint8_t columns = 80;
    std::uint16_t page_bytes = 0x1000;
    bool text = true;
    bool mono = false;
    std::uint8_t mode_control = 0; // 0: the mode is not set through the mode-control port
    std::uint8_t palette = 0x30;
};

mode_layout layout_of(std::uint8_t mode) {
    switch (mode) {
    case 0: return {40, 0x0800, true, false, 0x2C, 0x30};
    case 1: return {40, 0x0800, true, false, 0x28, 0x30};
    case 2: return {80, 0x1000, true, false, 0x2D, 0x30};
    case 3: return {80, 0x1000, true, false, 0x29, 0x30};
    case 4: return {40, 0x4000, false, false, 0x2A, 0x30};
    case 5: return {40, 0x4000, false, false, 0x2E, 0x30};
    case 6: return {80, 0x4000, false, false, 0x1E, 0x3F};
    case 7: return {80, 0x1000, true, true, 0x29, 0x30};
    case 13: return {40, 0x2000, false, false, 0, 0x30};
    case 14: return {80, 0x4000, false, false, 0, 0x30};
    case 15: return {80, 0x8000, false, true, 0, 0x30};
    case 16: return {80, 0x8000, false, false, 0, 0x30};
    case 17:
    case 18: return {80, 0xA000, false, false, 0, 0x30};
    case 19: return {40, 0xFA00, false, false, 0, 0x30};
    // Unlisted modes count as colour text of 80 columns; their mode control of 0 leaves the port
    // bytes in the data area as they were.
    default: return {80, 0x1000, true, false, 0, 0x30};
    }
}

constexpr std::uint16_t colour_text_shape = 0x0607;
constexpr std::uint16_t mono_text_shape = 0x0B0C;
constexpr std::uint32_t graphics_linear = 0xA0000;

// Video memory lies below the page frame, in one run of plain bytes: filled in place rather
// than word by word through the address translation, which a mode set at every start would pay.
void fill_words(std::uint32_t linear, std::uint32_t bytes, std::uint16_t word) {
    if (mem_contiguous_bytes(linear) < bytes) {
        for (std::uint32_t i = 0; i + 1 < bytes; i += 2) mem_put_word(linear + i, word);
        return;
    }
    std::uint8_t* at = mem_ptr(linear);
    // The low byte goes first: 0x0720 is stored as 20h, 07h, a space with attribute 7. An odd last
    // byte would be left alone.
    for (std::uint32_t i = 0; i + 1 < bytes; i += 2) {
        at[i] = static_cast<std::uint8_t>(word & 0xFF);
        at[i + 1] = static_cast<std::uint8_t>(word >> 8);
    }
}

void clear_video_memory(std::uint8_t mode, const mode_layout& layout) {
    // Mode 7 is tested first because its layout is text too, yet its memory lies elsewhere. For
    // colour text, 0x8000 bytes clear all eight pages of 0x1000, not just the one shown.
    if (mode == 7)
        fill_words(mono_video_linear, 0x1000, 0x0720);
    else if (layout.text)
        fill_words(colour_video_linear, 0x8000, 0x0720);
    else if (mode <= 6)
        fill_words(colour_video_linear, 0x8000, 0);
    else
        fill_words(graphics_linear, 0x10000, 0);
}

// The mode's bytes in the BIOS data area, as the BIOS leaves them after a mode set.
void write_mode_data(std::uint8_t mode) {
    const mode_layout layout = layout_of(mode);
    mem_put(bda_video_mode, mode);
    mem_put_word(bda_video_columns, layout.columns);
    mem_put_word(bda_video_page_bytes, layout.page_bytes);
    mem_put_word(bda_video_page_offset, 0);
    for (std::uint32_t page = 0; page < 8; ++page) mem_put_word(bda_cursor_positions + 2 * page, 0);
    mem_put_word(bda_cursor_shape, mode == 7 ? mono_text_shape : colour_text_shape);
    mem_put(bda_active_page, 0);
    mem_put_word(bda_crtc_port, layout.mono ? 0x3B4 : 0x3D4);
    if (layout.mode_control != 0) {
        mem_put(bda_mode_control, layout.mode_control);
        mem_put(bda_palette, layout.palette);
    }
}

} // namespace

video_mode_info bios_get_video_mode() {
    video_mode_info info;
    info.mode = static_cast<std::uint8_t>(mem_get(bda_video_mode) & 0x7F);
    info.columns = static_cast<std::uint8_t>(mem_get_word(bda_video_columns));
    info.page = mem_get(bda_active_page);
    return info;
}

void bios_get_cursor(std::uint8_t page, std::uint16_t& position, std::uint16_t& shape) {
    // Eight positions are kept, so the page wraps: page 9 reads the word of page 1. The shape is
    // one word for all pages.
    position = mem_get_word(bda_cursor_positions + 2u * (page & 7));
    shape = mem_get_word(bda_cursor_shape);
}

void bios_set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    // Row 5, column 10 is stored as 0x050A.
    mem_put_word(bda_cursor_positions + 2u * (page & 7),
                 static_cast<std::uint16_t>((row << 8) | column));
}

void bios_set_cursor_shape(std::uint16_t shape) {
    mem_put_word(bda_cursor_shape, shape);
    char line[32];
    std::snprintf(line, sizeof line, "cursor-shape %04X", shape);
    trace_line(line);
}

void bios_set_video_mode(std::uint8_t mode) {
    // Read before the bit is masked off: 0x83 sets mode 3 and leaves the screen memory alone,
    // though the cursors and the page still go back to 0.
    const bool keep_memory = (mode & 0x80) != 0;
    mode &= 0x7F;
    write_mode_data(mode);
    // The BIOS programs the card for the mode, which ends any graphics a monochrome card showed.
    ports.mono_graphics = false;
    if (!keep_memory) clear_video_memory(mode, layout_of(mode));
    trace_line("video-mode " + std::to_string(mode) + " bios");
}

void bios_select_page(std::uint8_t page) {
    page &= 7;
    mem_put(bda_active_page, page);
    // The page size comes from the last mode set: page 2 in mode 3 starts at 2 * 0x1000 = 0x2000,
    // the offset video_shown_cells then adds.
    mem_put_word(bda_video_page_offset,
                 static_cast<std::uint16_t>(page * mem_get_word(bda_video_page_bytes)));
    trace_line("page " + std::to_string(page));
}

void video_reset(std::uint8_t mode, bool mono_graphics) {
    mode &= 0x7F;
    if (mono_graphics) mode = 7;
    write_mode_data(mode);
    clear_video_memory(mode, layout_of(mode));
    ports.mono_graphics = mono_graphics;
    // Has to follow the clearing above, which would put spaces over these bytes. Even offsets get
    // 00h and odd ones FFh, so a reader of text cells finds character 0 with attribute FFh.
    if (mono_graphics) {
        // A graphics page holds pixel bytes, which rarely look like text or frame characters.
        for (std::uint32_t i = 0; i < 0x8000; ++i)
            mem_put(mono_video_linear + i, (i & 1) != 0 ? 0xFF : 0x00);
    }
}

const std::uint8_t* video_shown_cells() {
    if (video_is_monochrome()) return mem_ptr(mono_video_linear);
    return mem_ptr(colour_video_linear + mem_get_word(bda_video_page_offset));
}

// Mode 15 does not count here, although its layout selects the monochrome CRTC port 3B4h.
bool video_is_monochrome() {
    return ports.mono_graphics || (mem_get(bda_video_mode) & 0x7F) == 7;
}

} // namespace qv::platform
