// quorvel-notes: the notes of window-data and PX files, listed, searched, exported and
// imported from the Linux shell.
#include "exitguard/exit_guard.h"
#include "notes/notes_run.h"

#include <clocale>

int main(int argc, char** argv) {
    // Regular expressions see characters, not bytes, in a UTF-8 locale.
    std::setlocale(LC_CTYPE, "");
    qv::exitguard::install_exit_guard();
    return qv::notes::run_notes(argc, argv);
}
