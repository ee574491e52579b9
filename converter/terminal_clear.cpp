#include "converter/terminal_clear.h"

#include <curses.h>
#include <term.h>

#include <string_view>

namespace qv::converter {

namespace {

// Padding ($<n>) is for terminals at slow line speeds; the console does not wait on it.
std::string without_padding(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
            std::size_t close = text.find('>', i + 2);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

std::string terminal_clear_sequence(const char* terminal_type) {
    if (terminal_type == nullptr || *terminal_type == '\0') return {};
    int error = 0;
    // No descriptor: only the entry is wanted, not the terminal's size or modes.
    if (setupterm(terminal_type, -1, &error) != OK) return {};
    const char* value = tigetstr("clear");
    std::string sequence;
    if (value != nullptr && value != reinterpret_cast<const char*>(-1)) {
        sequence = without_padding(value);
    }
    del_curterm(cur_term);
    return sequence;
}

} // namespace qv::converter
