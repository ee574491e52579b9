// Copying the distribution disk (menu keys A and B), and the two small questions the note
// conversion shares with it.
#pragma once

#include <array>
#include <cstdint>

#include "store/file_slot.h"

namespace qv::installer::tasks {

constexpr int message_same_directory = 214;
constexpr int message_target_holds_files = 219;
constexpr int message_source_drive = 223;
constexpr int message_target_drive = 224;
constexpr int message_into_current_dir = 225;
constexpr int message_into_product_dir = 226;
constexpr int message_copying = 227;
constexpr int message_copied = 228;
constexpr int message_overwrite = 240;

// The find record (43 bytes) of the tasks that search directories, in the program's static data
// below the near buffers; one task runs at a time.
constexpr std::uint16_t task_search_record = 0x1F00;

struct file_copy_state {
    // Where the files go, "C:" or "C:\QV\"; it becomes data_dir after a complete copy.
    std::array<char, 26> target_prefix{};
};

extern file_copy_state file_copy;

void file_copy_reset();

// Menu key A (0: into the target drive's current directory) or B (1: into \QV on it).
void copy_files(int into_product_directory);
// 1 when the whole source replaced the target, else 0 with the failure shown; both files are
// closed in every case. The copy goes through a hold file beside the target, so a failure leaves
// the old target as it was (or no target, when there was none).
int copy_one_file(store::file_slot& source, store::file_slot& target);

// Reads keys until Space (0) or Esc (1); every other key is ignored without a sound.
int wait_space_or_esc();
// 1 when the slot's file does not exist, cannot be replaced (a directory, a read-only file: the
// create that follows fails with 161, no question asked) or the user answers Y to overwriting it
// (the path is on the status line for the question); 0 for N or Esc.
int confirm_overwrite(const store::file_slot& slot);

} // namespace qv::installer::tasks
