/*
 * Moves the local and global settings records between memory and disk as whole blocks, and copies
 * one colour set at a time out of SCREEN into the local record. The load and save pairs only
 * choose a path and a record; read_record_file and write_record_file do the work. Reading the
 * local record ends with a check of its colour set, which may in turn read SCREEN. That check
 * depends on colour_sets.colour_display, so the display kind has to be set before the local
 * settings are read.
 */
#include "store/settings_files.h"

#include <algorithm>

#include "store/settings_records.h"
#include "store/user_interface.h"

#include "formats/colour_sets_format.h"

namespace qv::installer::store {

colour_sets_state colour_sets;
settings_files_state settings_files;

namespace {

using formats::colour_set_record_bytes;
using formats::colour_set_words;
using formats::first_mono_colour_set;
using formats::highest_colour_set;

} // namespace

void settings_files_reset() {
    colour_sets = colour_sets_state{};
    settings_files = settings_files_state{};
}

int read_record_file(file_slot& slot, std::uint8_t* rec, std::uint16_t size) {
    // Missing is only what is not there: one the user may not read is a file that failed.
    if (report_unreadable(slot)) return -1;
    if (!slot_open_read(slot)) return entry_present(slot) ? -1 : 0;
    // A size that cannot be had was reported as a read failure, and the slot closed.
    const std::uint32_t bytes = slot_size(slot);
    if (slot.handle == 0) return -1;
    // The length is compared before any byte is read, so a file of another length leaves rec as it
    // was.
    if (bytes != size) {
        slot_fail(message_wrong_length, slot);
        return -1;
    }
    if (!slot_read(rec, size, slot, false)) return -1;
    slot_close(slot);
    return 1;
}

int write_record_file(file_slot& slot, const std::uint8_t* rec, std::uint16_t size, bool is_new) {
    auto& outcome = settings_files.last_save;
    // Set first, so that every early return below counts as a failure unless it says otherwise.
    outcome = save_outcome::failed;
    if (report_unreadable(slot)) return 0;
    // The user is asked only when the target is absent and the caller did not expect that; is_new
    // skips the question.
    if (!file_exists(slot) && !is_new && ask_create(slot) == create_answer::leave_alone) {
        outcome = save_outcome::declined;
        return 0;
    }
    file_slot hold{};
    if (!create_hold_file(hold, slot) || !write_hold_file(rec, size, hold, slot) ||
        !commit_hold_file(hold, slot))
        return 0;
    outcome = save_outcome::written;
    return 1;
}

int read_local_settings() {
    file_slot slot{};
    set_slot_path(slot, settings.settings_name.data(), ".LA");
    int result = read_record_file(slot, settings.local.data(), local_record_bytes);
    // Only a missing file makes the record new, so the first save creates the file without asking;
    // a result of -1 clears the flag.
    settings.local_is_new = result == 0;
    ensure_usable_colour_set();
    return result;
}

int load_local_settings() {
    int result = read_local_settings();
    // A missing file can still give 1: the record already held is then the one whose check word is
    // tested.
    return result != -1 && local_word(local_check) == local_check_word ? 1 : 0;
}

int save_local_settings() {
    file_slot slot{};
    set_slot_path(slot, settings.settings_name.data(), ".LA");
    int result =
        write_record_file(slot, settings.local.data(), local_record_bytes, settings.local_is_new);
    if (result) settings.local_is_new = false;
    return result;
}

int read_global_settings() {
    file_slot slot{};
    set_slot_path(slot, "GLOBAL", ".GA");
    return read_record_file(slot, settings.global.data(), global_record_bytes);
}

int load_global_settings() {
    int result = read_global_settings();
    return result != -1 && global_word(global_check) == global_check_word ? 1 : 0;
}

int save_global_settings() {
    file_slot slot{};
    set_slot_path(slot, "GLOBAL", ".GA");
    return write_record_file(slot, settings.global.data(), global_record_bytes, false);
}

bool colour_set_usable(std::uint16_t number) {
    return number != 0 && (colour_sets.colour_display || number >= first_mono_colour_set);
}

int load_colour_set(colour_set_choice mode) {
    file_slot slot{};
    set_slot_path(slot, "SCREEN", "");
    if (!file_exists(slot)) return slot_fail(message_cannot_open, slot);
    if (!slot_open_read(slot)) return 0;
    const std::uint32_t bytes = slot_size(slot);
    if (slot.handle == 0) return 0;
    // Whole sets only: an incomplete one at the end of the file is not counted.
    auto sets = static_cast<std::uint16_t>(bytes / colour_set_record_bytes);
    // The prompt states the sets the file holds: a number beyond them is brought to the last
    // one, as the prompt says, rather than silently to set 1.
    const auto asked_high = static_cast<std::uint16_t>(
        std::clamp<std::uint16_t>(sets, 1, static_cast<std::uint16_t>(highest_colour_set)));
    if (mode == colour_set_choice::asked &&
        !ui_prompt_number(&colour_sets.number, 0, 1, asked_high)) {
        slot_close(slot);
        return 0;
    }
    // The loop after this steps past the sets a mono display cannot use: there, number 3 ends at
    // first_mono_colour_set.
    if (colour_sets.number > sets || colour_sets.number == 0) colour_sets.number = 1;
    while (!colour_set_usable(colour_sets.number)) ++colour_sets.number;
    if (!slot_seek(static_cast<std::uint16_t>((colour_sets.number - 1) * colour_set_record_bytes),
                   slot))
        return 0;
    for (std::size_t i = 0; i < colour_set_words; ++i) {
        // Only the low byte of each word is the attribute; the high byte stays.
        if (!slot_read(&settings.local[local_colour_word(i)], 1, slot, false)) return 0;
    }
    // Stored only after all the attributes are in, so a load that stops early leaves the old
    // number in the record.
    set_record_word(settings.local, local_loaded_set, colour_sets.number);
    slot_close(slot);
    return 1;
}

void ensure_usable_colour_set() {
    // The number in the record decides, not colour_sets.number; if the load below fails, the next
    // call tries again.
    if (colour_set_usable(local_word(local_loaded_set))) return;
    colour_sets.number = colour_sets.colour_display ? 1 : first_mono_colour_set;
    load_colour_set(colour_set_choice::current);
}

} // namespace qv::installer::store
