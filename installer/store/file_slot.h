// File slots: a file's full path and, while it is open, its DOS handle; and the data directory
// every named file of the product is looked up in. Every failing slot operation reports itself:
// the path on the status line, then a numbered message.
#pragma once

#include <array>
#include <cstdint>

#include "store/text_store.h"

namespace qv::installer::store {

// Drive, ":", "\", the current directory and "\" (at most 25 characters), NUL-terminated.
extern std::array<char, 26> data_dir;

constexpr std::size_t slot_path_bytes = 42;

struct file_slot {
    std::uint8_t handle = 0; // 0: closed
    std::array<char, slot_path_bytes> path{};
};
static_assert(sizeof(file_slot) == 43);

// Messages of the file layer.
constexpr int message_busy = 18;
constexpr int message_cannot_open = 147;
constexpr int message_write_failed = 151;
constexpr int message_read_failed = 154;
constexpr int message_wrong_length = 158;
constexpr int message_cannot_create = 161;
constexpr int message_ask_create = 170;

constexpr const char* hold_file_name = "HOLD$$$$";

// Empties data_dir (tests).
void file_slot_reset();

int ensure_data_dir();
int set_slot_path(file_slot& slot, const char* name, const char* ext);
// The path `dir` + `name` (a directory ending in "\" or ":", or a drive), cut to fit the slot.
void set_slot_path_in(file_slot& slot, const char* dir, const char* name);

int slot_open_read(file_slot& slot);
int slot_open_update(file_slot& slot);
int slot_create(file_slot& slot);
int slot_close(file_slot& slot);

int slot_read(std::uint8_t* buffer, std::uint16_t n, file_slot& slot, bool partial);
std::uint32_t slot_read_to_store(store_pos p, std::uint32_t max, file_slot& slot);
int slot_write(const std::uint8_t* buffer, std::uint16_t n, file_slot& slot);
int slot_write_from_store(store_pos p, std::uint32_t count, file_slot& slot);
int slot_seek(std::uint16_t offset, file_slot& slot);
std::uint32_t slot_size(file_slot& slot);

int file_exists(const file_slot& slot);
// Whether an entry stands at the slot's path at all, one that cannot be opened included: such a
// file is there, and must never be taken for a missing one.
int entry_present(const file_slot& slot);
// An existing entry that cannot be opened for reading: reported as a read failure (154 with the
// path), 1. A readable or a missing file: 0, nothing shown.
int report_unreadable(file_slot& slot);
int slot_rename(const file_slot& from, const file_slot& to);
int slot_delete(const file_slot& slot);

int slot_read_byte(std::uint8_t handle);                  // byte, or -1
int slot_write_byte(std::uint8_t handle, std::uint8_t b); // b, or -1
int slot_write_line_end(std::uint8_t handle);             // CR LF

// `dest` receives the leading part of `path` up to and including its last "\" or ":"; it must
// hold as many bytes as `path`.
void dir_part(char* dest, const char* path);
void make_hold_slot(file_slot& hold, const file_slot& target);
// Whether a missing file may be created: the user is asked (Y goes on; N or Esc leaves it).
enum class create_answer { go_on = 0, leave_alone = 1 };
create_answer ask_create(const file_slot& slot);

void show_path(const file_slot& slot);
int slot_fail(int message, file_slot& slot);
int slot_open_fail(int message, file_slot& slot);

// The hold file of a rewrite of `target`, created new and positioned at 0. A target that
// cannot be replaced (a directory, a read-only file) is refused first, and a hold file another
// program is writing is waited for a short time. The user knows the file being written, not the
// hold file: a failure reports 161 with the target's path, and no hold file of this program is
// left. 1, or 0.
int create_hold_file(file_slot& hold, const file_slot& target);
// Writes to the hold file of `target`; a short write reports 151 with the target's path and
// removes the hold file. 1, or 0.
int write_hold_file(const std::uint8_t* buffer, std::uint16_t n, file_slot& hold,
                    const file_slot& target);
// The same from the store, through the transfer buffer.
int write_hold_from_store(store_pos p, std::uint32_t count, file_slot& hold,
                          const file_slot& target);
// The hold file closed and removed: a rewrite that did not happen leaves nothing behind.
void discard_hold_file(file_slot& hold);

// Putting a written hold file in the place of its target. Each step leaves the target whole:
// before the last one it holds its old content, after it the new.
enum class replace_step { flush_hold, close_hold, replace_target };
constexpr std::array<replace_step, 3> replace_steps{
    replace_step::flush_hold, replace_step::close_hold, replace_step::replace_target};
// 1, or 0 when the step failed, reported with the target's path: a failed flush or rename as a
// failed write (151), a hold name that no longer holds the file written as a failed create (161).
// The hold file written is removed before the report waits for its key.
int run_replace_step(replace_step step, file_slot& hold, const file_slot& target);
// The open hold file replaces the target in one step; on failure (reported) the target is
// untouched, the hold file written is gone and `failed`, when given, names the step that failed.
int replace_by_hold_file(file_slot& hold, const file_slot& target, replace_step* failed = nullptr);
// The same for a complete hold file, as every rewrite ends: on failure the target keeps what it
// held, the failure is reported and the hold file is removed, so that no copy is left to pass
// for a newer one. 1, or 0.
int commit_hold_file(file_slot& hold, const file_slot& target);

} // namespace qv::installer::store
