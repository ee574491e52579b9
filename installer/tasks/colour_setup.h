// The colour set-up (menu key E): sample windows on the desktop, the eleven screen elements
// changed one key at a time and shown at once, the result saved as a numbered set of SCREEN.
#pragma once

#include <array>
#include <cstdint>

namespace qv::installer::tasks {

constexpr int message_colour_keys = 35;
constexpr int message_factory_set = 183;
constexpr int message_save_set = 205;
constexpr int message_sample_window = 217;
constexpr int first_colour_element = 244;
constexpr int last_colour_element = 254;
constexpr int sample_windows = 3;

struct colour_setup_state {
    int element = first_colour_element; // the message that names the element being edited
    bool free_edit = false;             // "!": no normalisation
    bool keep_blue = false;             // "#" or C: the blue rule is off
    bool allow_factory = false;         // "%": sets 1-8 may be replaced
    bool changed = false;               // Esc saves
    std::uint16_t saved_set = 0;        // the set S just wrote, named on the status line
    std::array<char, 80> element_name{};
    // What colour_element_attribute gives for a number that names no element.
    std::uint8_t scratch = 0;
};

extern colour_setup_state colour_setup;

void colour_setup_reset();

void setup_colours();
// The attribute byte (low byte of the colour-set word) of element 244-254; any other number
// gets a scratch byte that nothing reads.
std::uint8_t* colour_element_attribute(int element);
// The rules for `element` on the attribute in place, as the editor's flags say.
void normalise_attribute(std::uint8_t* attribute);
// Asks a set number and writes the colour set there into SCREEN, which is rewritten whole
// through the hold file; 1 when written.
int save_colour_set(bool allow_factory);

// The pure rules behind the keys, for a value without regard to the display.
std::uint8_t normalised_attribute(std::uint8_t value, int element, bool keep_blue);
std::uint8_t next_foreground(std::uint8_t value);
std::uint8_t next_background(std::uint8_t value);
// Key C: the combination after the value's; `wrapped` when it ran off the end of the list.
std::uint8_t next_combination(std::uint8_t value, bool& wrapped);
// Key M: 7, 112, 15, 0, 120 and round again; anything else becomes 15.
std::uint8_t next_mono_attribute(std::uint8_t value);

} // namespace qv::installer::tasks
