#include "store/file_slot.h"

#include "platform/dos_file_io.h"
#include "store/near_buffers.h"
#include "store/user_interface.h"

#include <algorithm>
#include <cstring>

namespace qv::installer::store {

std::array<char, 26> data_dir{};

namespace {

constexpr int seek_from_start = 0;
constexpr int seek_from_end = 2;

// Appends `text` to the NUL-terminated path, keeping the terminator inside the slot.
void append_path(std::array<char, slot_path_bytes>& path, const char* text) {
    // The search stops one byte short of the array's end, so there is room for the NUL; text that
    // does not fit is cut without a report.
    std::size_t length = strnlen(path.data(), path.size() - 1);
    while (*text != 0 && length < path.size() - 1) path[length++] = *text++;
    path[length] = 0;
}

// A slot keeps its handle in one byte and uses 0 for closed, so only 1 to 255 can be stored.
bool handle_usable(int handle) {
    return handle > 0 && handle <= 0xFF;
}

} // namespace

void file_slot_reset() {
    data_dir.fill(0);
}

int ensure_data_dir() {
    // Without a backslash, "A:" means the current directory of drive A.
    if (data_dir[0] == 0) std::strcpy(data_dir.data(), "A:");
    return 1;
}

// With data_dir "C:\QV\", the name "MENU" and the extension ".WD" give "C:\QV\MENU.WD". The slot's
// handle is left as it was.
int set_slot_path(file_slot& slot, const char* name, const char* ext) {
    ensure_data_dir();
    slot.path[0] = 0;
    append_path(slot.path, data_dir.data());
    append_path(slot.path, name);
    append_path(slot.path, ext);
    return 1;
}

void set_slot_path_in(file_slot& slot, const char* dir, const char* name) {
    slot.path[0] = 0;
    append_path(slot.path, dir);
    append_path(slot.path, name);
}

void show_path(const file_slot& slot) {
    ui_show_path(slot.path.data());
}

// The result 0 lets a caller report, close and return in one statement, whether it returns a
// success flag or a byte count.
int slot_fail(int message, file_slot& slot) {
    show_path(slot);
    ui_show_message(message);
    slot_close(slot);
    return 0;
}

int slot_open_fail(int message, file_slot& slot) {
    show_path(slot);
    ui_show_message(message);
    slot.handle = 0;
    return 0;
}

int slot_open_read(file_slot& slot) {
    int handle = platform::file_open(slot.path.data(), platform::file_mode::read);
    if (!handle_usable(handle)) return slot_open_fail(message_cannot_open, slot);
    slot.handle = static_cast<std::uint8_t>(handle);
    return 1;
}

int slot_open_update(file_slot& slot) {
    int handle = platform::file_open(slot.path.data(), platform::file_mode::read_write);
    // Only a missing file is created: an existing one that cannot be opened must not be cut.
    if (!handle_usable(handle) && !file_exists(slot))
        handle = platform::file_create(slot.path.data());
    if (!handle_usable(handle)) return slot_open_fail(message_cannot_create, slot);
    slot.handle = static_cast<std::uint8_t>(handle);
    return 1;
}

// Unlike slot_open_update, this empties a file that already exists.
int slot_create(file_slot& slot) {
    int handle = platform::file_create(slot.path.data());
    if (!handle_usable(handle)) return slot_open_fail(message_cannot_create, slot);
    slot.handle = static_cast<std::uint8_t>(handle);
    return slot_seek(0, slot);
}

int slot_close(file_slot& slot) {
    int result = 0;
    if (slot.handle != 0) result = platform::file_close(slot.handle);
    // Cleared even when the close fails, so the same number is not closed twice after DOS may have
    // given it to another file.
    slot.handle = 0;
    return result;
}

int slot_read(std::uint8_t* buffer, std::uint16_t n, file_slot& slot, bool partial) {
    if (slot.handle == 0) return 0;
    long count = platform::file_read(slot.handle, buffer, n);
    // A count of 0 fails even when `partial` is set, so a read at the end of the file is an error.
    // A shorter count passes with `partial`, but the caller is not told how many bytes came.
    if (count == 0 || count == -1 || (!partial && count != n))
        return slot_fail(message_read_failed, slot);
    return 1;
}

// Returns the number of bytes stored. With a 32000-byte transfer buffer and max 70000, a file of
// 40000 bytes moves as 32000 and 8000; the next read gives 0, and the result is 70000 - 30000 =
// 40000. A result of 0 stands for an empty file, a closed slot or a failed read.
std::uint32_t slot_read_to_store(store_pos p, std::uint32_t max, file_slot& slot) {
    if (slot.handle == 0) return 0;
    ui_show_message(message_busy);
    std::uint32_t remaining = max;
    for (;;) {
        auto n =
            static_cast<std::uint16_t>(std::min<std::uint32_t>(buffers.transfer_size, remaining));
        if (n == 0) return max;
        long count = platform::file_read(slot.handle, buffers.transfer_buffer, n);
        if (count == 0) return max - remaining;
        if (count < 0) return slot_fail(message_read_failed, slot);
        // The store routines take the address of the last byte, not the one after it, hence the -
        // 1.
        store_write(buffers.transfer_buffer, buffers.transfer_buffer + count - 1, p);
        p += static_cast<std::uint32_t>(count);
        remaining -= static_cast<std::uint32_t>(count);
    }
}

int slot_write(const std::uint8_t* buffer, std::uint16_t n, file_slot& slot) {
    if (slot.handle == 0) return 0;
    // DOS reports a full disk as a short count rather than an error, so the count itself is
    // compared.
    if (platform::file_write(slot.handle, buffer, n) != n)
        return slot_fail(message_write_failed, slot);
    return 1;
}

int slot_write_from_store(store_pos p, std::uint32_t count, file_slot& slot) {
    if (slot.handle == 0) return 0;
    ui_show_message(message_busy);
    while (count != 0) {
        auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(buffers.transfer_size, count));
        if (n == 0) return 0; // no transfer buffer yet: nothing can move
        store_read(p, p + n - 1, buffers.transfer_buffer);
        if (platform::file_write(slot.handle, buffers.transfer_buffer, n) != n)
            return slot_fail(message_write_failed, slot);
        p += n;
        count -= n;
    }
    return 1;
}

// The offset has 16 bits, so only positions up to 65535 can be reached.
int slot_seek(std::uint16_t offset, file_slot& slot) {
    if (slot.handle == 0) return 0;
    if (platform::file_seek(slot.handle, offset, seek_from_start) != offset)
        return slot_fail(message_read_failed, slot);
    return 1;
}

// Finds the size by seeking to the end, then goes back to the start; the earlier file position is
// lost, and the next read begins at byte 0.
std::uint32_t slot_size(file_slot& slot) {
    if (slot.handle == 0) return 0;
    long end = platform::file_seek(slot.handle, 0, seek_from_end);
    if (end < 0 || platform::file_seek(slot.handle, 0, seek_from_start) != 0)
        return slot_fail(message_read_failed, slot);
    return static_cast<std::uint32_t>(end);
}

int file_exists(const file_slot& slot) {
    int handle = platform::file_open(slot.path.data(), platform::file_mode::read);
    if (handle <= 0) return 0;
    platform::file_close(handle);
    return 1;
}

int entry_present(const file_slot& slot) {
    return platform::entry_present(slot.path.data()) ? 1 : 0;
}

// Gives 1 only for an entry that is in the directory but cannot be opened for reading. file_exists
// alone cannot tell such an entry from a missing one.
int report_unreadable(file_slot& slot) {
    if (file_exists(slot) || !entry_present(slot)) return 0;
    show_path(slot);
    ui_show_message(message_read_failed);
    return 1;
}

int slot_rename(const file_slot& from, const file_slot& to) {
    return platform::file_rename(from.path.data(), to.path.data()) == 0 ? 1 : 0;
}

int slot_delete(const file_slot& slot) {
    return platform::file_delete(slot.path.data()) == 0 ? 1 : 0;
}

// A byte lies between 0 and 255, so -1 is free to mark both the end of the file and an error.
int slot_read_byte(std::uint8_t handle) {
    std::uint8_t b = 0;
    return platform::file_read(handle, &b, 1) == 1 ? b : -1;
}

int slot_write_byte(std::uint8_t handle, std::uint8_t b) {
    return platform::file_write(handle, &b, 1) == 1 ? b : -1;
}

int slot_write_line_end(std::uint8_t handle) {
    if (slot_write_byte(handle, '\r') == -1) return -1;
    return slot_write_byte(handle, '\n');
}

// Keeps everything up to the last backslash or colon: "C:\QV\NOTE.WD" gives "C:\QV\", "A:NOTE.WD"
// gives "A:", and a bare name gives an empty string. `dest` must have room for that part and its
// NUL.
void dir_part(char* dest, const char* path) {
    std::size_t keep = 0;
    for (std::size_t i = 0; path[i] != 0; ++i)
        if (path[i] == '\\' || path[i] == ':') keep = i + 1;
    std::memcpy(dest, path, keep);
    dest[keep] = 0;
}

// The hold file lies in the target's own directory because DOS can rename only within one drive.
void make_hold_slot(file_slot& hold, const file_slot& target) {
    hold.handle = 0;
    dir_part(hold.path.data(), target.path.data());
    append_path(hold.path, hold_file_name);
}

create_answer ask_create(const file_slot& slot) {
    ui_show_message(message_ask_create);
    show_path(slot);
    int yes = ui_ask_yes_no();
    ui_show_status_line();
    return yes ? create_answer::go_on : create_answer::leave_alone;
}

int create_hold_file(file_slot& hold, const file_slot& target) {
    make_hold_slot(hold, target);
    // A target that cannot be replaced (a directory, a read-only file) cannot be created either.
    // The hold name is the program's own: whatever entry stands there goes, and the file is new.
    // A create that failed made nothing: what stands at the name then is another program's.
    const int handle = platform::file_replaceable(target.path.data())
                           ? platform::file_create_work(hold.path.data())
                           : -1;
    if (!handle_usable(handle)) {
        show_path(target);
        ui_show_message(message_cannot_create);
        hold.handle = 0;
        if (handle > 0) {
            platform::file_close(handle);
            slot_delete(hold);
        }
        return 0;
    }
    hold.handle = static_cast<std::uint8_t>(handle);
    if (platform::file_seek(hold.handle, 0, seek_from_start) != 0) {
        discard_hold_file(hold);
        show_path(target);
        ui_show_message(message_cannot_create);
        return 0;
    }
    return 1;
}

// On failure the hold file is deleted and its handle cleared, so further writes do nothing; the
// target is untouched, and the message names it rather than the hold file.
int write_hold_file(const std::uint8_t* buffer, std::uint16_t n, file_slot& hold,
                    const file_slot& target) {
    if (hold.handle == 0) return 0;
    if (platform::file_write(hold.handle, buffer, n) == n) return 1;
    discard_hold_file(hold);
    show_path(target);
    ui_show_message(message_write_failed);
    return 0;
}

int write_hold_from_store(store_pos p, std::uint32_t count, file_slot& hold,
                          const file_slot& target) {
    if (hold.handle == 0) return 0;
    ui_show_message(message_busy);
    while (count != 0) {
        auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(buffers.transfer_size, count));
        if (n == 0) break; // no transfer buffer yet: nothing can move
        store_read(p, p + n - 1, buffers.transfer_buffer);
        if (!write_hold_file(buffers.transfer_buffer, n, hold, target)) return 0;
        p += n;
        count -= n;
    }
    // Failed writes have already returned, so a count left over means that there was no transfer
    // buffer. The unfinished hold file must not stay behind.
    if (count == 0) return 1;
    discard_hold_file(hold);
    return 0;
}

// Closing clears only the handle; the path stays in the slot for the delete.
void discard_hold_file(file_slot& hold) {
    slot_close(hold);
    slot_delete(hold);
}

int run_replace_step(replace_step step, file_slot& hold, const file_slot& target) {
    switch (step) {
    case replace_step::flush_hold:
        // Data that never reached the disk must not take the target's place. The report names
        // the file being written, never the hold file.
        if (hold.handle == 0 || platform::file_flush(hold.handle) != 0) {
            // Gone before the report waits for its key: the program may end there. A hold file
            // that was never opened is not this rewrite's own.
            if (hold.handle != 0) discard_hold_file(hold);
            show_path(target);
            ui_show_message(message_write_failed);
            return 0;
        }
        return 1;
    case replace_step::close_hold: slot_close(hold); return 1;
    case replace_step::replace_target: {
        const int replaced = platform::file_replace(hold.path.data(), target.path.data());
        if (replaced == 0) return 1;
        // Gone before the report waits for its key: the program may end there. Another
        // program's file at the hold name stays: it is none this rewrite wrote, whose own could
        // not be created.
        slot_delete(hold);
        show_path(target);
        ui_show_message(replaced == platform::replace_not_written ? message_cannot_create
                                                                  : message_write_failed);
        return 0;
    }
    }
    return 0;
}

// Stops at the first step that fails and names it through `failed`, which may be null and is not
// written on success. The hold file is not removed here after a failure, so a direct caller must
// do that.
int replace_by_hold_file(file_slot& hold, const file_slot& target, replace_step* failed) {
    for (replace_step step : replace_steps) {
        if (run_replace_step(step, hold, target)) continue;
        if (failed != nullptr) *failed = step;
        return 0;
    }
    return 1;
}

int commit_hold_file(file_slot& hold, const file_slot& target) {
    // A failed step has reported itself and removed its own hold file under the directory's
    // lock; what stands at the hold name now is another program's, which stays.
    return replace_by_hold_file(hold, target);
}

} // namespace qv::installer::store
