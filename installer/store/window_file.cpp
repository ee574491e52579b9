#include "store/window_file.h"

#include "formats/window_data_format.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"
#include "store/user_interface.h"

#include <cstring>

namespace qv::installer::store {

window_file_state window_file;

namespace {

using formats::unnamed_settings;

std::uint8_t* settings_name_bytes() {
    return reinterpret_cast<std::uint8_t*>(settings.settings_name.data());
}

// A damaged window found by the store check is repaired by loading it, which also shows it.
void reload_damaged_window(void*, formats::window_range& range, std::uint32_t p) {
    text_store.store_end = range.end;
    load_window(p);
    range.end = text_store.store_end;
}

void draw_desktop_of_store() {
    ui_draw_desktop(global_word(global_most_window_boxes));
}

} // namespace

void window_file_reset() {
    window_file = window_file_state{};
}

bool settings_name_fits(const char* name) {
    return formats::settings_name_fits(name);
}

int load_window_file(const file_slot& slot) {
    file_slot file{};
    file.path = slot.path;
    if (!slot_open_read(file)) return 0;

    // A file too short for its header fails here (message 154) and is closed; its data are then
    // empty too.
    bool header_read =
        slot_read(settings_name_bytes(), formats::window_file_header_bytes, file, false) != 0;
    if (!header_read || !settings_name_fits(settings.settings_name.data()))
        set_settings_name(unnamed_settings);

    ui_status_prompt("Loading...");
    const std::uint32_t capacity = text_store.store_limit - text_store.store_start;
    std::uint32_t count = slot_read_to_store(text_store.store_start, capacity, file);
    if (count == 0 && header_read && file.handle != 0) {
        // A file of its header alone holds no window: an empty store, its final NUL missing.
        count = formats::window_data_bytes(formats::window_file_header_bytes);
        store_put_byte(text_store.store_start, formats::text_end);
    }
    if (count == 0) {
        slot_close(file);
        return forget_window_file();
    }
    if (!formats::window_data_fits(count, capacity)) {
        forget_window_file();
        return slot_fail(message_file_too_large, file);
    }
    text_store.store_end = text_store.store_start + count - 1;
    slot_close(file);

    // Both ends of the window data must be NULs; a file that lacks them was written by
    // something else or cut short, and is taken only when the user says so.
    if (formats::mend_data_ends(store_window_bytes(), text_store.store_start,
                                text_store.store_end) &&
        !ui_ask_question(message_damaged_file))
        return forget_window_file();

    ui_flush_keys();
    check_store(true);
    go_to_last_window();
    // Their failures report themselves and leave the load a success.
    load_local_settings();
    load_global_settings();
    return 1;
}

int save_window_file(const file_slot& slot) {
    check_store(false);
    if (!file_exists(slot) && !window_file.new_file_mark &&
        ask_create(slot) == create_answer::leave_alone)
        return 0;

    file_slot hold{};
    // Each failing step reports itself (161 or 151, with the target's path) and leaves the
    // target untouched and no hold file.
    if (!create_hold_file(hold, slot) ||
        !write_hold_file(settings_name_bytes(), formats::window_file_header_bytes, hold, slot) ||
        !write_hold_from_store(text_store.store_start,
                               text_store.store_end - text_store.store_start + 1, hold, slot)) {
        load_current_window();
        return 0;
    }

    if (!commit_hold_file(hold, slot)) {
        load_current_window();
        return 0;
    }
    window_file.new_file_mark = false;
    load_current_window();
    return 1;
}

void check_store(bool after_load) {
    store_state& s = text_store;
    const formats::window_bytes bytes = store_window_bytes();
    formats::window_range range{s.store_start, s.store_end, s.store_limit};
    if (formats::mend_window_range(bytes, range)) s.damaged = true;
    s.store_end = range.end;
    const formats::window_repairer reload{nullptr, reload_damaged_window};
    formats::repair_windows(bytes, range, &reload);
    s.store_end = range.end;

    if (s.damaged) {
        go_to_last_window();
        ui_show_message(message_windows_repaired);
        go_to_last_window();
        draw_desktop_of_store();
    }
    if (after_load)
        go_to_last_window();
    else
        load_current_window();
    s.damaged = false;
}

int forget_window_file() {
    // The data of a refused file may lie there; an empty store is one NUL.
    text_store.damaged = false;
    store_truncate(text_store.store_start);
    draw_desktop_of_store();
    set_settings_name(unnamed_settings);
    ui_show_status_line();
    return 0;
}

} // namespace qv::installer::store
