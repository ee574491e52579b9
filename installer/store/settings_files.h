// The settings files, read and written whole (rewrites through the hold file), and the colour
// sets of the SCREEN file.
#pragma once

#include <cstdint>

#include "store/file_slot.h"

namespace qv::installer::store {

// How the last write_record_file ended: the caller's message tells a refusal from a failure.
enum class save_outcome { written, declined, failed };

struct settings_files_state {
    save_outcome last_save = save_outcome::written;
};

extern settings_files_state settings_files;

struct colour_sets_state {
    std::uint16_t number = 1;   // the set the next load of the current set reads, 1 ... 16
    bool colour_display = true; // sets 1 ... 6 are usable
};

extern colour_sets_state colour_sets;

enum class colour_set_choice { current = 0, asked = 2 };

void settings_files_reset();

// 1 read, 0 the file is missing, -1 wrong length, read error, or a file that is there but cannot
// be opened (reported).
int read_record_file(file_slot& slot, std::uint8_t* rec, std::uint16_t size);
// 1 written; 0 refused by the user or failed (reported), the target then untouched and no hold
// file left. settings_files.last_save says which. A file that is there but cannot be read is
// never written over: it is reported as a read failure.
int write_record_file(file_slot& slot, const std::uint8_t* rec, std::uint16_t size, bool is_new);

// The loads as read_record_file saw them: 1 read, 0 the file is missing (the record held is
// kept), -1 a file that is there but could not be used (reported). A task must not save over a
// file whose read gave -1: what it holds would be lost for the record held in memory.
int read_local_settings();
int read_global_settings();
// The same loads, 1 when the record is usable: not -1, and its check word right.
int load_local_settings();
int save_local_settings();
int load_global_settings();
int save_global_settings();

// Sets 1 ... 6 are for colour screens only.
bool colour_set_usable(std::uint16_t number);
// The current set, or a number asked on the status line.
int load_colour_set(colour_set_choice mode);
void ensure_usable_colour_set();

} // namespace qv::installer::store
