// The installer's key codes compile after the curses header, whose KEY_ names are macros.
#include <curses.h>

#include "screen/keyboard.h"

int curses_then_keys() {
    return qv::installer::screen::key_up + qv::installer::screen::key_esc;
}
