// The store's reports to the user (file failures, the store full, a file to create), shown by
// the display: installed into the store at start.
#pragma once

namespace qv::installer::screen {

// " (path)" on the status line, as every file failure begins.
void show_path(const char* path);
// A yes/no message of the store: 1 for Y, 0 for N or Esc.
int ask_question(int number);
void install_store_dialogue();

} // namespace qv::installer::screen
