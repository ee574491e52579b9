// quorvel-notes: the notes of window-data and PX files, listed, searched, exported and
// imported from the Linux shell.
#include "exitguard/exit_guard.h"
#include "notes/dos_drive_files.h"
#include "notes/notes_run.h"

#include <clocale>

int main(int argc, char** argv) {
    // Regular expressions see characters, not bytes, in a UTF-8 locale.
    std::setlocale(LC_CTYPE, "");
    qv::exitguard::install_exit_guard();
    const int status = qv::notes::run_notes(argc, argv);
    qv::notes::release_dos_drives();
    return status;
}
