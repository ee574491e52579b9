// How the console clears a terminal: the terminal's own "clear" string from terminfo, so that a
// terminal that cannot clear (TERM unset, "dumb", or a type terminfo does not know) gets no
// escape bytes it would only print.
#pragma once

#include <string>

namespace qv::converter {

// The clear-screen string of the terminal type, padding removed; empty when it has none.
std::string terminal_clear_sequence(const char* terminal_type);

} // namespace qv::converter
