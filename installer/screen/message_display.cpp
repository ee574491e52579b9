/*
 * Shows numbered messages as framed boxes, one standing at a time, and clears each away by
 * restoring or painting over the cells it covered. show_message drives this: it closes the
 * standing box, fetches the record and hands it through render_message, draw_box and render_text,
 * then waits or asks by the number's kind. The steps share message_display, whose stack_used has
 * to match the saves at the end of the message buffer, because remove_box finds the latest save
 * from that count alone.
 */
#include "screen/message_display.h"

#include "formats/window_data_format.h"
#include "screen/console.h"
#include "screen/desktop.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/sound.h"
#include "screen/status_line.h"
#include "store/message_file.h"
#include "store/near_buffers.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"

#include <cstring>

namespace qv::installer::screen {

message_display_state message_display;

namespace {

constexpr int text_attribute_word = 8;
constexpr int frame_attribute_word = 9;
constexpr int highlight_u_word = 12;
constexpr int highlight_s_word = 13;
constexpr int highlight_d_word = 14;

// The frame adds one cell on each side and a cell takes two bytes, character and attribute: an
// interior of 40 x 5 needs 42 * 7 * 2 = 588 bytes.
int saved_bytes(const box_geometry& box) {
    return (box.width + 2) * (box.height + 2) * 2;
}

// The screen stack's top: the message buffer's last byte. A save lies just below what the
// stack holds and so never reaches past the buffer.
std::uint8_t* stack_base() {
    const auto& b = store::buffers;
    return b.message_buffer != nullptr ? b.message_buffer + b.message_size - 1 : nullptr;
}

// Where a save of `size` bytes under the box of `record` goes, or null when the free part of the
// stack is too small. The stack keeps above the buffer's first byte and, when the record lies in
// the buffer, above its final NUL: its text is laid out after the save.
std::uint8_t* stack_room(const std::uint8_t* record, int size) {
    std::uint8_t* last = stack_base();
    if (last == nullptr) return nullptr;
    const std::uint8_t* lowest = store::buffers.message_buffer + 1;
    // A record outside the buffer cannot be overwritten by a save, so only one inside raises the
    // lower limit.
    if (record >= store::buffers.message_buffer && record <= last) {
        // The record's final NUL is the first of its text: a header byte may be 0 too.
        const std::uint8_t* text = record + formats::window_text_at;
        // The test keeps the length given to memchr from going negative and turning into a huge
        // unsigned count.
        const void* nul = text <= last
                              ? std::memchr(text, 0, static_cast<std::size_t>(last - text + 1))
                              : nullptr;
        // Without a NUL the limit lies past the buffer, so the size test below fails and nothing
        // is saved.
        lowest = nul != nullptr ? static_cast<const std::uint8_t*>(nul) + 1 : last + 1;
    }
    // With the last byte at offset 3999 and 588 bytes in use, the last free byte is 3411; another
    // 588 bytes then go to offsets 2824 to 3411.
    std::uint8_t* top = last - message_display.stack_used; // last byte free
    if (top - lowest + 1 < size) return nullptr;
    return top - size + 1;
}

// The box's row counts within the work area, so the screen calls here and below take row + 1;
// width and height grow by 2 to take in the frame.
void paint_background(const box_geometry& box) {
    fill_rect(box.left, box.row + 1, box.width + 2, box.height + 2,
              static_cast<std::uint8_t>(store::global_word(store::global_background_char)),
              store::colour_attribute(background_attribute_word));
}

// The Esc wait of an error: the title comes back afterwards, and the current window, whose
// buffer the report may have used, is loaded again.
void wait_for_escape(bool fresh_prompt, bool with_path) {
    sound_signal(signal_kind::attention);
    if (fresh_prompt) {
        begin_prompt();
        // The prompt cleared the path the store put there for this report; it stays in view.
        if (with_path) console_printf(" (%s)", message_display.status_path.data());
    }
    wait_escape();
    show_status_line();
    store::load_current_window();
}

} // namespace

// This also turns messages off again, so show_message returns 0 until messages_enabled is set.
void message_display_reset() {
    message_display = message_display_state{};
}

// Keeps at most 42 characters; strncpy leaves a longer path without a NUL, so the last byte is set
// by hand.
void note_status_path(const char* path) {
    auto& saved = message_display.status_path;
    std::strncpy(saved.data(), path, saved.size() - 1);
    saved.back() = 0;
    message_display.status_path_shown = true;
}

int show_message(int number) {
    auto& state = message_display;
    if (!state.messages_enabled) return 0;
    // A message that still stands is neither redrawn nor asked again.
    if (number == state.last_message) return 1;
    if (state.last_message == message_marker) state.erase_on_close = true;
    if (number == message_marker) {
        state.last_message = message_marker;
        return 1;
    }
    // Taken and cleared together, so the path goes with one message only; a repeated number or the
    // marker has returned before this and leaves it pending.
    const bool with_path = state.status_path_shown;
    state.status_path_shown = false;
    // The old box goes before the new one is drawn, or restoring its cells later would overwrite
    // part of the new box.
    close_message_box();
    if (number == no_message) return 1;

    std::uint8_t* record = store::get_message(number);
    const kind_rule rule = rule_for_kind(message_kind(number));
    render_message(record, rule.placement_mode);
    int result = rule.result;
    switch (rule.wait) {
    case box_wait::none: break;
    case box_wait::escape_prompt: wait_for_escape(true, with_path); break;
    case box_wait::escape_at_cursor: wait_for_escape(false, false); break;
    case box_wait::yes_no: result = ask_yes_no(); break;
    }
    // Kinds removed after their wait get this set back to no_message by the close below, so the
    // same error or question can come up twice running.
    state.last_message = number;
    if (rule.removed_after) close_message_box();
    return result;
}

int show_installer_message(int number) {
    paint_work_area();
    return show_message(number);
}

// remove_box has to run first: it still reads last_message to see whether the marker was set.
void close_message_box() {
    remove_box();
    message_display.last_message = no_message;
    message_display.box_shown = false;
}

// Centring a 40 x 5 box in 80 x 23 cells gives left (80 - 42) / 2 + 1 = 20 and row (23 - 7) / 2 +
// 1 = 9, the value returned.
int render_message(std::uint8_t* record, int mode) {
    if (record == nullptr) return 0;
    const box_corner corner = message_box_corner(mode, record[formats::window_width_at],
                                                 record[formats::window_height_at]);
    const bool keep_under = mode == 5;
    draw_box(
        record, store::colour_attribute(text_attribute_word),
        store::colour_attribute(frame_attribute_word), corner.left, corner.row,
        store::global_word(store::global_frame_kind(static_cast<std::size_t>(box_style::message))),
        keep_under ? 1 : 0, 0);
    auto& state = message_display;
    // draw_box may have clamped size and corner, so removal must use the geometry it recorded; a
    // direct call of draw_box leaves the standing box's geometry alone.
    state.box = state.drawn;
    state.box_shown = true;
    // Also set when the stack had no room for the save: there is then nothing to restore and the
    // area is painted.
    state.erase_on_close = keep_under || !state.drawn_saved;
    return state.box.row;
}

int draw_box(std::uint8_t* record, std::uint8_t text_attribute, std::uint8_t frame_attribute,
             int left, int row, int frame_kind, int keep_under, int number) {
    std::uint8_t& width = record[formats::window_width_at];
    std::uint8_t& height = record[formats::window_height_at];
    // Written only when they change: a record already in range, the built-in one among them,
    // is never touched.
    if (width != clamp_box_width(width)) width = clamp_box_width(width);
    if (height != clamp_box_height(height)) height = clamp_box_height(height);
    const box_geometry box = clamp_box(width, height, left, row);

    auto& state = message_display;
    state.drawn = box;
    state.drawn_saved = false;
    if (keep_under == 0) {
        const int size = saved_bytes(box);
        // The cells are saved before the frame overwrites them, and stack_used grows only when a
        // save was really made.
        if (std::uint8_t* save = stack_room(record, size)) {
            save_rect(box.left, box.row + 1, box.width + 2, box.height + 2, save);
            state.stack_used = static_cast<std::uint16_t>(state.stack_used + size);
            state.drawn_saved = true;
        }
    }
    draw_frame(box.left, box.row + 1, box.width, box.height, frame_kind, frame_attribute, number);
    render_text(record, text_attribute, box.left + 1, box.row + 2);
    return 1;
}

int render_text(std::uint8_t* record, std::uint8_t attribute, int left, int top) {
    std::uint8_t& width = record[formats::window_width_at];
    std::uint8_t& height = record[formats::window_height_at];
    // Clamped here as well for direct callers: the loops below index the layout's fixed array with
    // these values.
    if (width != clamp_box_width(width)) width = clamp_box_width(width);
    if (height != clamp_box_height(height)) height = clamp_box_height(height);

    escape_context context;
    context.base = attribute;
    context.current = attribute;
    context.colour_display = store::colour_sets.colour_display;
    context.highlight_u = store::colour_attribute(highlight_u_word);
    context.highlight_s = store::colour_attribute(highlight_s_word);
    context.highlight_d = store::colour_attribute(highlight_d_word);
    const text_layout layout =
        lay_out_text(record + formats::window_text_at, width, height, context);
    for (int line = 0; line < height; ++line) {
        const auto& cells = layout.cells[static_cast<std::size_t>(line)];
        for (int column = 0; column < width; ++column) {
            std::uint8_t* cell = screen_cell(top + line, left + column);
            cell[0] = cells[static_cast<std::size_t>(column)].character;
            cell[1] = cells[static_cast<std::size_t>(column)].attribute;
        }
    }
    // Text left over is marked by a black gap in the middle of the row below the text, which is
    // the frame's bottom edge when draw_box calls.
    if (layout.more_text) {
        std::uint8_t* mark = screen_cell(top + height, left + (width >> 1));
        mark[0] = 0;
        mark[1] = 0;
    }
    return 1;
}

void remove_box() {
    auto& state = message_display;
    if (!state.box_shown) return;
    const int size = saved_bytes(state.box);
    if (state.erase_on_close || state.last_message == message_marker) {
        paint_background(state.box);
    } else if (state.stack_used >= size) {
        // The latest save starts at its lowest address: with the last byte at offset 3999 and 588
        // bytes in use, at 3412.
        std::uint8_t* top = stack_base() - state.stack_used + 1;
        restore_rect(state.box.left, state.box.row + 1, state.box.width + 2, state.box.height + 2,
                     top);
        state.stack_used = static_cast<std::uint16_t>(state.stack_used - size);
    }
    // The caller may have written over the buffer since the marker, so every save on the stack is
    // void, not just this box's.
    if (state.last_message == message_marker) state.stack_used = 0;
    state.box_shown = false;
}

// The box is forgotten without remove_box, so its cells are neither restored nor painted over from
// here.
void reset_screen_stack() {
    message_display.stack_used = 0;
    message_display.box_shown = false;
    message_display.last_message = no_message;
    clear_placement_grid();
}

} // namespace qv::installer::screen
