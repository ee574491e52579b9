#include "tasks/file_copy.h"

#include "platform/dos.h"
#include "platform/dos_file_io.h"
#include "platform/memory.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/prompts.h"
#include "screen/sound.h"
#include "store/message_file.h"
#include "store/near_buffers.h"
#include "store/text_store.h"
#include "store/user_interface.h"

#include <cstring>

namespace qv::installer::tasks {

file_copy_state file_copy;

namespace {

constexpr const char* all_files = "*.*";
constexpr const char* product_dir = "\\QV";
constexpr const char* message_file_name = "MENU.WD";

// `first` then `second` into `dest`, cut to fit with its NUL.
template <std::size_t size>
void set_text(std::array<char, size>& dest, const char* first, const char* second) {
    std::size_t length = 0;
    for (const char* part : {first, second}) {
        while (*part != 0 && length < size - 1) dest[length++] = *part++;
    }
    dest[length] = 0;
}

bool is_drive_letter(std::uint8_t key) {
    return key >= 'A' && key <= 'Z';
}

std::uint8_t ask_for_key(int message) {
    screen::show_installer_message(message);
    return screen::get_key_upper();
}

// The path on the status line, then the message that reports it.
void report_path(const char* path, int message) {
    store::ui_show_path(path);
    store::ui_show_message(message);
}

// Key B: the target drive selected and its \QV made (an existing one will do) and entered; the
// prefix gets its final "\". False when the drive or the directory cannot be had.
bool enter_product_directory(std::uint8_t target_letter) {
    auto& prefix = file_copy.target_prefix;
    const int drive = target_letter - 'A';
    platform::set_current_drive(drive);
    if (platform::get_current_drive() != drive) return false;
    platform::make_dir(prefix.data());
    if (!platform::change_dir(prefix.data())) return false;
    set_text(prefix, prefix.data(), "\\");
    return true;
}

// Whether the copy may count as an installation: the source gave files and the target now holds
// the message file every later task reads. Otherwise the reason is shown.
bool copy_installed(const char* source_pattern, bool any_source_file) {
    if (!any_source_file) {
        report_path(source_pattern, store::message_cannot_open);
        return false;
    }
    store::file_slot menu;
    store::set_slot_path_in(menu, file_copy.target_prefix.data(), message_file_name);
    if (!store::file_exists(menu)) {
        report_path(menu.path.data(), store::message_cannot_open);
        return false;
    }
    return true;
}

// The data directory the copy switches to: the target as a whole path, "C:\" or "C:\QV\",
// so that later tasks find the installation whatever the drive's current directory becomes.
// False when the drive's current directory cannot be had or the path would not fit.
bool whole_target_dir(std::array<char, 26>& dir) {
    const auto& prefix = file_copy.target_prefix;
    const std::size_t prefix_length = strnlen(prefix.data(), prefix.size());
    if (prefix_length > 2) {
        dir = prefix; // key B: already "C:\QV\"
        return true;
    }
    char current[64] = {};
    if (platform::get_current_dir(prefix[0] - 'A' + 1, current) != 0) return false;
    const std::size_t length = strnlen(current, sizeof current);
    // Drive, ":", "\", the directory and its "\", and the NUL.
    if (3 + length + (length != 0 ? 1 : 0) + 1 > dir.size()) return false;
    set_text(dir, prefix.data(), "\\");
    if (length != 0) {
        set_text(dir, dir.data(), current);
        set_text(dir, dir.data(), "\\");
    }
    return true;
}

// The name a rewrite holds its new content under: a file left by an interrupted run, never one
// of the disk's.
bool is_hold_file_name(const char* name) {
    return std::strcmp(name, store::hold_file_name) == 0;
}

} // namespace

void file_copy_reset() {
    file_copy = file_copy_state{};
}

int wait_space_or_esc() {
    for (;;) {
        std::uint8_t key = screen::get_key_upper();
        if (key == ' ') return 0;
        if (key == screen::key_esc) return 1;
    }
}

int confirm_overwrite(const store::file_slot& slot) {
    // Only a file that can be replaced is asked about. Whatever else stands there (a directory, a
    // read-only file, one the user may not open) is there all the same, and its create fails,
    // naming it.
    if (!store::entry_present(slot)) return 1;
    if (!platform::file_replaceable(slot.path.data())) return 1;
    screen::status_prompt(slot.path.data());
    return screen::show_message(message_overwrite) == 1 ? 1 : 0;
}

void copy_files(int into_product_directory) {
    const std::uint8_t source_letter = ask_for_key(message_source_drive);
    if (!is_drive_letter(source_letter)) return;
    const std::uint8_t target_letter = ask_for_key(message_target_drive);
    if (!is_drive_letter(target_letter)) return;

    auto& prefix = file_copy.target_prefix;
    const char target_drive[3] = {static_cast<char>(target_letter), ':', 0};
    if (into_product_directory != 0) {
        screen::show_installer_message(message_into_product_dir);
        if (wait_space_or_esc() != 0) return;
        set_text(prefix, target_drive, product_dir);
        if (!enter_product_directory(target_letter)) return;
    } else {
        set_text(prefix, target_drive, "");
        screen::show_installer_message(message_into_current_dir);
        if (wait_space_or_esc() != 0) return;
    }
    const char source_prefix[3] = {static_cast<char>(source_letter), ':', 0};
    std::array<char, 26> whole_dir{};
    if (!whole_target_dir(whole_dir)) {
        report_path(prefix.data(), store::message_cannot_create);
        return;
    }

    // Letters and names cannot tell (C: and C:\QV\ after key B on one drive, two letters on one
    // directory): what the host resolves them to can. Every file would be its own target.
    if (platform::same_host_entry(source_prefix, prefix.data()) != 0) {
        screen::show_installer_message(message_same_directory);
        return;
    }

    platform::set_search_record(task_search_record);
    store::file_slot pattern;
    store::set_slot_path_in(pattern, prefix.data(), all_files);
    if (platform::find_first(pattern.path.data()) != 0 &&
        screen::show_installer_message(message_target_holds_files) != 1)
        return;

    store::set_slot_path_in(pattern, source_prefix, all_files);
    std::uint16_t found = platform::find_first(pattern.path.data());
    const bool any_source_file = found != 0;
    screen::show_installer_message(message_copying);
    screen::show_message(screen::message_marker);
    while (found != 0) {
        const char* name = reinterpret_cast<const char*>(platform::near_ptr(found));
        store::file_slot source;
        store::file_slot target;
        store::set_slot_path_in(source, source_prefix, name);
        store::set_slot_path_in(target, prefix.data(), name);
        // A file linked into both directories is its own target: it is already there. A hold
        // file is what an interrupted rewrite left, not a file of the disk. A target that is not
        // there is neither the source nor a file to ask about.
        const bool hold_file = is_hold_file_name(name);
        const bool present = !hold_file && store::entry_present(target) != 0;
        const bool skipped =
            hold_file ||
            (present && platform::same_host_entry(source.path.data(), target.path.data()) != 0);
        if (!skipped && (!present || confirm_overwrite(target) == 1)) {
            screen::begin_prompt();
            screen::console_printf(" %s -> %s", source.path.data(), target.path.data());
            if (copy_one_file(source, target) == 0) return;
        }
        found = platform::find_next();
        if (screen::peek_key() != 0 && screen::get_key_upper() == screen::key_esc) return;
    }

    if (!copy_installed(pattern.path.data(), any_source_file)) return;
    store::data_dir = whole_dir;
    screen::sound_signal(screen::signal_kind::special_step);
    screen::show_installer_message(message_copied);
    store::close_message_file();
    screen::get_key_upper();
}

int copy_one_file(store::file_slot& source, store::file_slot& target) {
    if (store::slot_open_read(source) == 0) return 0;
    // What the source holds now: a copy that reads less has lost part of it to a change while
    // it was read, and must not take the target's place.
    const long size_at_open = platform::file_seek(source.handle, 0, 2);
    if (size_at_open < 0 || platform::file_seek(source.handle, 0, 0) != 0) {
        report_path(source.path.data(), store::message_read_failed);
        store::slot_close(source);
        return 0;
    }
    store::file_slot hold;
    if (!store::create_hold_file(hold, target)) {
        store::slot_close(source);
        return 0;
    }
    screen::message_display.last_message = screen::message_marker;

    // The transfer buffer, the largest the program has: the edit and message buffers it spans
    // are taken back below.
    std::uint8_t* buffer = store::buffers.transfer_buffer;
    std::uint16_t block = store::buffers.transfer_size;
    if (buffer == nullptr || block == 0) {
        buffer = store::buffers.message_buffer;
        block = store::buffers.message_size;
    }
    int result = 0;
    long copied = 0;
    for (;;) {
        const long count = platform::file_read(source.handle, buffer, block);
        // The hold file goes before the report waits for its key: the program may end there.
        if (count < 0) {
            store::discard_hold_file(hold);
            report_path(source.path.data(), store::message_read_failed);
            break;
        }
        if (count == 0) {
            if (copied < size_at_open) {
                store::discard_hold_file(hold);
                report_path(source.path.data(), store::message_read_failed);
                break;
            }
            result = store::commit_hold_file(hold, target);
            break;
        }
        if (!store::write_hold_file(buffer, static_cast<std::uint16_t>(count), hold, target)) break;
        copied += count;
    }
    // A failed read or write leaves the target as it was, and no hold file.
    store::slot_close(source);
    if (buffer == store::buffers.transfer_buffer) store::load_current_window();
    return result;
}

} // namespace qv::installer::tasks
