// The store's reports to the user (file failures, the store full, a file to create), shown by
// the display: installed into the store at start.
#pragma once

namespace qv::installer::screen {

// " (path)" on the status line, as every file failure begins.
void show_path(const char* path);
void install_store_dialogue();

} // namespace qv::installer::screen
