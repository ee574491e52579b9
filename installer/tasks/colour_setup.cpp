#include "tasks/colour_setup.h"

#include "formats/colour_sets_format.h"
#include "screen/console.h"
#include "screen/desktop.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"
#include "screen/sound.h"
#include "screen/status_line.h"
#include "screen/video_state.h"
#include "store/file_slot.h"
#include "store/message_file.h"
#include "store/near_buffers.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"

#include <algorithm>
#include <vector>

namespace qv::installer::tasks {

colour_setup_state colour_setup;

namespace {

using formats::colour_set_record_bytes;
using formats::colour_set_words;

constexpr std::uint8_t foreground_bits = 0x07;
constexpr std::uint8_t intensity_bit = 0x08;
constexpr std::uint8_t background_bits = 0x70;
constexpr std::uint8_t blue = 1;
constexpr std::uint8_t white = 7;

constexpr std::array<std::uint8_t, 27> combinations = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x17, 0x20, 0x27, 0x30, 0x37,
    0x40, 0x47, 0x50, 0x57, 0x60, 0x67, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76};

constexpr std::array<std::uint8_t, 5> mono_cycle = {0x07, 0x70, 0x0F, 0x00, 0x78};

bool is_frame_element(int element) {
    return element == 245 || element == 247 || element == 249;
}

bool is_text_element(int element) {
    return element == 244 || element == 246 || element == 248;
}

enum class key_effect { stay, refetch, leave };

// SCREEN is a few sets of 32 bytes; a file of more than one write's worth goes in blocks.
constexpr std::size_t largest_block_write = 0xFFFF;
constexpr std::size_t largest_read = 0x8000;

// The whole file of the open-able slot into `contents`; 0 with the failure reported and the
// file closed.
int read_whole_file(store::file_slot& slot, std::vector<std::uint8_t>& contents) {
    if (!store::slot_open_read(slot)) return 0;
    const std::uint32_t size = store::slot_size(slot);
    if (slot.handle == 0) return 0;
    contents.resize(size);
    for (std::size_t at = 0; at < contents.size();) {
        const auto n = static_cast<std::uint16_t>(std::min(contents.size() - at, largest_read));
        if (!store::slot_read(contents.data() + at, n, slot, false)) return 0;
        at += n;
    }
    store::slot_close(slot);
    return 1;
}

// The element's name for the status line: its message's text up to the first line break,
// without attribute escapes.
void hold_element_name(const std::uint8_t* record) {
    auto& name = colour_setup.element_name;
    name.fill(0);
    std::size_t n = 0;
    for (const std::uint8_t* p = record + formats::window_text_at;
         *p != 0 && *p != formats::text_line_break; ++p) {
        if (*p == formats::text_attribute_escape) {
            if (*++p == 0) break;
            continue;
        }
        if (n + 1 >= name.size()) break;
        name[n++] = static_cast<char>(*p);
    }
}

// The element's name and message 35 fetched afresh; the record to draw in the corner.
std::uint8_t* refetch() {
    hold_element_name(store::get_message(colour_setup.element));
    return store::get_message(message_colour_keys);
}

void redraw(std::uint8_t* keys_record) {
    normalise_attribute(colour_element_attribute(colour_setup.element));
    screen::reset_screen_stack();
    screen::draw_desktop(sample_windows);
    screen::render_message(keys_record, 1);
    screen::status_prompt(colour_setup.element_name.data());
    // The set a save wrote, until the next key.
    if (colour_setup.saved_set != 0) {
        screen::console_printf(" - saved as set %u", static_cast<unsigned>(colour_setup.saved_set));
        colour_setup.saved_set = 0;
    }
}

void refuse() {
    screen::sound_signal(screen::signal_kind::refusal);
}

void show_values() {
    screen::paint_work_area();
    screen::set_cursor(2, 1);
    for (int i = 0; i <= 14; ++i)
        screen::console_printf("%X ", static_cast<unsigned>(store::colour_attribute(i)));
    screen::get_key_upper();
}

key_effect act_on_key(std::uint8_t key) {
    auto& s = colour_setup;
    std::uint8_t* attribute = colour_element_attribute(s.element);
    switch (key) {
    case screen::key_esc: return key_effect::leave;
    case '!': s.free_edit = true; return key_effect::stay;
    case '#': s.keep_blue = true; return key_effect::stay;
    case '%': s.allow_factory = true; return key_effect::stay;
    // Changes like C, I and M: Esc offers to save them rather than drop them unasked.
    case '&':
        if (store::colour_sets.colour_display) {
            *attribute = next_foreground(*attribute);
            s.changed = true;
        }
        return key_effect::stay;
    case '*':
        if (store::colour_sets.colour_display) {
            *attribute = next_background(*attribute);
            s.changed = true;
        }
        return key_effect::stay;
    case 'C':
        if (store::colour_sets.colour_display) {
            bool wrapped = false;
            *attribute = next_combination(*attribute, wrapped);
            if (wrapped) screen::sound_signal(screen::signal_kind::special_step);
            s.keep_blue = true;
            s.changed = true;
        }
        return key_effect::stay;
    case 'I':
        *attribute = static_cast<std::uint8_t>(*attribute ^ intensity_bit);
        s.changed = true;
        return key_effect::stay;
    case 'L':
        store::load_colour_set(store::colour_set_choice::asked);
        s.changed = false;
        return key_effect::refetch;
    case 'M':
        *attribute = next_mono_attribute(*attribute);
        s.changed = true;
        return key_effect::stay;
    case 'N': show_values(); return key_effect::refetch;
    case 'S':
        if (save_colour_set(s.allow_factory)) s.saved_set = store::colour_sets.number;
        s.changed = false;
        return key_effect::refetch;
    case screen::key_up:
        if (s.element == first_colour_element)
            refuse();
        else
            --s.element;
        return key_effect::refetch;
    case screen::key_down:
        if (s.element == last_colour_element)
            refuse();
        else
            ++s.element;
        return key_effect::refetch;
    default: refuse(); return key_effect::stay;
    }
}

// The sample windows, one copy of message 217 after another. 0 when the message could not be
// had whole or the store had no room: the task does not go on.
int append_sample_windows() {
    if (store::get_message(message_sample_window) != store::buffers.message_buffer ||
        !store::edit_from_message()) {
        // Shown as the fetch gave it (the menu file's fallback text), and waited for: the
        // user learns why the set-up did not start.
        screen::show_installer_message(message_sample_window);
        screen::sound_signal(screen::signal_kind::attention);
        screen::begin_prompt();
        screen::wait_escape();
        return 0;
    }
    for (int i = 0; i < sample_windows; ++i)
        if (!store::store_append_window()) return 0;
    return 1;
}

// Each run adds its sample windows and takes them away again, so that E after E does not fill
// the store with copies of the same window.
void remove_sample_windows(store::store_pos end_before) {
    if (store::text_store.store_end != end_before) store::store_truncate(end_before);
}

void leave_set_up(store::store_pos end_before) {
    remove_sample_windows(end_before);
    screen::draw_desktop(sample_windows);
    screen::paint_work_area();
    screen::show_status_line();
}

} // namespace

void colour_setup_reset() {
    colour_setup = colour_setup_state{};
}

std::uint8_t normalised_attribute(std::uint8_t value, int element, bool keep_blue) {
    auto background = static_cast<std::uint8_t>((value & background_bits) >> 4);
    const auto intensity = static_cast<std::uint8_t>(value & intensity_bit);
    auto foreground = static_cast<std::uint8_t>(value & foreground_bits);
    if (is_frame_element(element)) background = 0;
    if (is_text_element(element) && !keep_blue) {
        if (foreground == blue) background = 0;
        if (background == blue) foreground = white;
    }
    return static_cast<std::uint8_t>(background * 16 + intensity + foreground);
}

std::uint8_t next_foreground(std::uint8_t value) {
    return static_cast<std::uint8_t>((value & ~foreground_bits) | ((value + 1) & foreground_bits));
}

std::uint8_t next_background(std::uint8_t value) {
    return static_cast<std::uint8_t>((value & ~background_bits) |
                                     ((value + 0x10) & background_bits));
}

std::uint8_t next_combination(std::uint8_t value, bool& wrapped) {
    const auto colours = static_cast<std::uint8_t>(value & (foreground_bits | background_bits));
    const auto* at = std::lower_bound(combinations.begin(), combinations.end(), colours);
    wrapped = at == combinations.end() || at + 1 == combinations.end();
    const std::uint8_t next = wrapped ? 0x01 : *(at + 1);
    return static_cast<std::uint8_t>(next | (value & intensity_bit));
}

std::uint8_t next_mono_attribute(std::uint8_t value) {
    const auto* at = std::find(mono_cycle.begin(), mono_cycle.end(), value);
    if (at == mono_cycle.end()) return 0x0F;
    return ++at == mono_cycle.end() ? mono_cycle.front() : *at;
}

std::uint8_t* colour_element_attribute(int element) {
    if (element < first_colour_element || element > last_colour_element)
        return &colour_setup.scratch;
    const auto word =
        static_cast<std::size_t>(element - first_colour_element) + formats::first_colour_element;
    return &store::settings.local[store::local_colour_word(word)];
}

void normalise_attribute(std::uint8_t* attribute) {
    if (colour_setup.free_edit) return;
    *attribute = normalised_attribute(*attribute, colour_setup.element, colour_setup.keep_blue);
}

int save_colour_set(bool allow_factory) {
    store::file_slot slot{};
    store::set_slot_path(slot, "SCREEN", "");
    // The file comes with the product; a set saved into a file of its own would lack the
    // factory sets that the start of the menu loads.
    if (!store::file_exists(slot)) {
        if (store::report_unreadable(slot)) return 0;
        return store::slot_fail(store::message_cannot_open, slot);
    }
    std::vector<std::uint8_t> contents;
    if (!read_whole_file(slot, contents)) return 0; // reported, the file closed
    const auto sets = static_cast<std::uint16_t>(
        std::min<std::size_t>(contents.size() / colour_set_record_bytes, UINT16_MAX));
    screen::show_installer_message(message_save_set);

    const auto highest =
        std::min<std::uint16_t>(static_cast<std::uint16_t>(sets + 1), formats::highest_colour_set);
    // The prompt states what the save will take: a number beyond is brought to the highest.
    const auto said_low = std::min<std::uint16_t>(
        allow_factory ? 1 : static_cast<std::uint16_t>(formats::factory_colour_sets + 1), highest);
    // The number shown is only a proposal until Enter (Esc leaves the current set as it was),
    // and one the save takes: the current set brought into the range stated.
    std::uint16_t n = std::clamp(store::colour_sets.number, said_low, highest);
    if (!screen::prompt_number_stating(&n, said_low, 1, highest)) return 0;
    store::colour_sets.number = n;
    if (n <= formats::factory_colour_sets && !allow_factory) {
        screen::show_message(message_factory_set);
        return 0;
    }

    store::settings.local[store::local_colour_word(formats::colour_word_display_kind)] =
        store::colour_sets.colour_display ? formats::display_kind_colour
                                          : formats::display_kind_mono;
    const std::size_t offset = static_cast<std::size_t>(n - 1) * colour_set_record_bytes;
    // The reserved bytes go back as they were; a new record at the end gets zeros.
    if (n > sets) {
        contents.resize(offset);
        contents.resize(offset + colour_set_record_bytes, 0);
    }
    for (std::size_t i = 0; i < colour_set_words; ++i)
        contents[offset + i] = store::colour_attribute(static_cast<int>(i));
    // Rewritten whole through the hold file, as the other settings files are: a failure at any
    // point leaves SCREEN as it was.
    store::file_slot hold{};
    if (!store::create_hold_file(hold, slot)) return 0;
    for (std::size_t at = 0; at < contents.size();) {
        const auto n_bytes = static_cast<std::uint16_t>(
            std::min<std::size_t>(contents.size() - at, largest_block_write));
        if (!store::write_hold_file(contents.data() + at, n_bytes, hold, slot)) return 0;
        at += n_bytes;
    }
    return store::commit_hold_file(hold, slot);
}

void setup_colours() {
    auto& s = colour_setup;
    s.free_edit = false;
    s.keep_blue = false;
    s.allow_factory = false;
    s.changed = false;
    screen::read_video_state();
    store::colour_sets.colour_display = screen::mode_is_colour(screen::video.mode);
    screen::paint_work_area();
    s.element = first_colour_element;
    store::go_to_last_window();
    screen::draw_desktop(sample_windows);

    const store::store_pos end_before = store::text_store.store_end;
    if (!append_sample_windows()) {
        leave_set_up(end_before);
        return;
    }

    std::uint8_t* keys_record = refetch();
    for (;;) {
        redraw(keys_record);
        const key_effect effect = act_on_key(screen::get_key_upper());
        if (effect == key_effect::leave) break;
        if (effect == key_effect::refetch) keys_record = refetch();
    }
    // The prompt's answer named the set; the menu follows at once.
    if (s.changed) save_colour_set(s.allow_factory);
    leave_set_up(end_before);
}

} // namespace qv::installer::tasks
