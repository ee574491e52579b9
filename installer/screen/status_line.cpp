/*
 * Writes the title over the whole status line and releases the line, ending what begin_prompt
 * started.
 */
#include "screen/status_line.h"

#include "screen/console.h"
#include "screen/prompts.h"
#include "screen/screen_output.h"

namespace qv::installer::screen {

void show_status_line() {
    set_cursor(status_row, 1);
    console_write(installer_title);
    // The 42-character title leaves 79 - 42 = 37 blanks, which end in column 79.
    for (int n = 79 - display.cursor_column; n > 0; --n) console_char(' ');
    set_cursor(status_row, screen_columns);
    prompts.status_line_busy = false;
}

} // namespace qv::installer::screen
