#include "tasks/note_conversion.h"

#include "formats/window_data_format.h"
#include "platform/dos.h"
#include "platform/dos_file_io.h"
#include "platform/memory.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/prompts.h"
#include "screen/sound.h"
#include "screen/status_line.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/user_interface.h"
#include "store/window_file.h"
#include "tasks/file_copy.h"
#include "tasks/px_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace qv::installer::tasks {

namespace {

constexpr const char* initial_px_directory = "C:\\PX\\";
constexpr const char* initial_wd_directory = "C:\\QV\\";
constexpr std::uint32_t kilobyte = 1024;

directory_text directory_of(const char* text) {
    directory_text dir{};
    std::strncpy(dir.data(), text, dir.size() - 1);
    return dir;
}

// The directory of the message, typed anew until it is one whose paths fit; false on Esc.
bool ask_directory(int message, directory_text& dir) {
    screen::show_installer_message(message);
    for (;;) {
        directory_text typed = dir;
        if (!screen::prompt_text(typed.data(), longest_directory)) return false;
        end_directory(typed);
        if (directory_fits(typed.data())) {
            dir = typed;
            return true;
        }
        // Cut to fit, it would name another directory.
        screen::sound_signal(screen::signal_kind::refusal);
    }
}

// The size of a file that opens, asked quietly; nothing when it does not open.
std::optional<std::uint32_t> quiet_file_size(const store::file_slot& slot) {
    const int handle = platform::file_open(slot.path.data(), platform::file_mode::read);
    if (handle <= 0) return std::nullopt;
    const long end = platform::file_seek(handle, 0, 2);
    platform::file_close(handle);
    if (end < 0) return std::nullopt;
    return static_cast<std::uint32_t>(end);
}

// The product sizes its text store by its main notes file, which the conversion has just
// written or read in Quorvel's directory. The step is a convenience the user did not ask for:
// with no NOTE.WD it does nothing, and a GLOBAL.GA it cannot read or write is named on the
// status line, not reported as a failure of the conversion. A GLOBAL.GA that is there but could
// not be read keeps its contents.
void set_store_size(const directory_text& wd_directory) {
    store::file_slot notes{};
    store::set_slot_path_in(notes, wd_directory.data(), "NOTE.WD");
    const std::optional<std::uint32_t> bytes = quiet_file_size(notes);
    if (!bytes) return;

    store::file_slot global{};
    store::set_slot_path(global, "GLOBAL", ".GA");
    const store::global_record before = store::settings.global;
    bool stored = false;
    int read = 0;
    {
        const store::quiet_reports quiet;
        read = store::read_global_settings();
    }
    if (read == -1) {
        store::settings.global = before;
    } else {
        store::set_record_word(store::settings.global, store::global_store_size,
                               store_size_for(*bytes));
        // A missing file is still asked about; only the reports are held back.
        const bool missing = read == 0 && !store::entry_present(global);
        if (!missing || store::ask_create(global) == store::create_answer::go_on) {
            const store::quiet_reports quiet;
            stored = store::write_record_file(global, store::settings.global.data(),
                                              store::global_record_bytes, true) != 0;
        }
        // Not stored: a later save must not store it behind the user's back.
        if (!stored) store::settings.global = before;
    }
    if (stored) return;
    std::array<char, 80> note{};
    std::snprintf(note.data(), note.size(), "Store size not stored (%s)", global.path.data());
    screen::status_prompt(note.data());
}

// Esc among the keys typed meanwhile stops the conversion; the others are dropped.
bool esc_waiting() {
    while (screen::peek_key() != 0)
        if (screen::get_key() == screen::key_esc) return true;
    return false;
}

} // namespace

void end_directory(directory_text& dir) {
    std::size_t length = strnlen(dir.data(), dir.size() - 1);
    if (length > 0 && (dir[length - 1] == ':' || dir[length - 1] == '\\')) return;
    if (length + 1 >= dir.size()) return;
    dir[length] = '\\';
    dir[length + 1] = 0;
}

bool directory_fits(const char* dir) {
    return std::strlen(dir) + longest_found_name < store::slot_path_bytes;
}

void make_destination_name(char* dest, std::size_t dest_bytes, const char* found,
                           const char* extension) {
    if (dest_bytes == 0) return;
    std::size_t length = strnlen(found, dest_bytes - 1);
    std::memcpy(dest, found, length);
    dest[length] = 0;
    std::size_t ext_length = std::strlen(extension);
    if (length >= ext_length) std::memcpy(dest + length - ext_length, extension, ext_length);
}

std::uint16_t store_size_for(std::uint32_t file_bytes) {
    std::uint32_t size = file_bytes / kilobyte + store_size_spare;
    return static_cast<std::uint16_t>(
        std::clamp<std::uint32_t>(size, smallest_store_size, UINT16_MAX));
}

void convert_notes(conversion_direction direction) {
    const bool to_wd = direction == conversion_direction::px_to_wd;
    directory_text px_dir = directory_of(initial_px_directory);
    directory_text wd_dir = directory_of(initial_wd_directory);
    // Every window-data file written here names NORM.LA as its settings file.
    store::set_settings_name(formats::default_settings_name);

    screen::show_installer_message(message_convert_intro);
    if (wait_space_or_esc() == 1) return;
    if (!ask_directory(message_px_directory, px_dir)) return;
    if (!ask_directory(message_wd_directory, wd_dir)) return;

    const directory_text& source_dir = to_wd ? px_dir : wd_dir;
    const directory_text& dest_dir = to_wd ? wd_dir : px_dir;
    store::file_slot pattern{};
    store::set_slot_path_in(pattern, source_dir.data(), to_wd ? "*.PX" : "*.WD");
    platform::set_search_record(task_search_record);

    screen::show_installer_message(message_converting);
    screen::show_message(screen::message_marker);
    std::uint16_t found = platform::find_first(pattern.path.data());
    if (found == 0) {
        screen::show_message(message_nothing_to_convert);
        return;
    }
    // data_dir stays as it is: every path of a write is a whole path, and nothing a write does
    // looks a file up in data_dir.
    for (; found != 0; found = platform::find_next()) {
        // The search record is rewritten by the next search only, but the name is kept apart.
        std::array<char, longest_found_name + 1> name_copy{};
        std::strncpy(name_copy.data(), reinterpret_cast<const char*>(platform::near_ptr(found)),
                     longest_found_name);
        const char* name = name_copy.data();
        store::file_slot source{};
        store::set_slot_path_in(source, source_dir.data(), name);
        screen::status_prompt(source.path.data());
        store::window_file.new_file_mark = false;
        if (!(to_wd ? read_px_file(source) : store::load_window_file(source))) return;

        std::array<char, longest_found_name + 1> dest_name{};
        make_destination_name(dest_name.data(), dest_name.size(), name, to_wd ? "WD" : "PX");
        store::file_slot destination{};
        store::set_slot_path_in(destination, dest_dir.data(), dest_name.data());
        store::window_file.new_file_mark = true;
        screen::status_prompt(destination.path.data());
        if (confirm_overwrite(destination) == 1 &&
            !(to_wd ? store::save_window_file(destination) : write_px_file(destination)))
            return;
        if (esc_waiting()) return;
    }

    set_store_size(wd_dir);
    screen::show_installer_message(message_convert_done);
    screen::wait_escape();
    screen::show_status_line();
}

} // namespace qv::installer::tasks
