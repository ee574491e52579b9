// Window-data files (.WD) between disk and the text store: a load replaces the store's windows
// by a file's, a save writes them back through the hold file, and the store check that runs
// after every load and before every save repairs what a damaged file left.
#pragma once

#include "store/file_slot.h"

namespace qv::installer::store {

constexpr int message_file_too_large = 134; // the window data fill the store's capacity
constexpr int message_damaged_file = 149;   // a question: take a file with mended ends?
constexpr int message_windows_repaired = 194;

struct window_file_state {
    // The store is to become a new file: a save writes a missing target without asking.
    bool new_file_mark = false;
};

extern window_file_state window_file;

void window_file_reset();

// The settings name of a file header is good when a NUL ends it within 8 characters; no more
// than 9 bytes are looked at.
bool settings_name_fits(const char* name);

// 1 when the file's windows are in the store and its settings files were read; 0 when the file
// could not be opened (nothing changed) or its data were refused (the store emptied).
int load_window_file(const file_slot& slot);
// 1 when the settings name and the store's windows replaced the file at the slot's path; 0 with
// the target as it was.
int save_window_file(const file_slot& slot);
// Repairs the store's windows, reports a repair (message 194) and makes a window current: the
// last one after a load, else the current one again.
void check_store(bool after_load);
// Empties the store, names the settings "TEMP"; 0.
int forget_window_file();

} // namespace qv::installer::store
