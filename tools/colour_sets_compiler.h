// The factory colour sets of the SCREEN file compiled from their readable source
// (data/colours/screen.txt, whose head documents the format): eight 32-byte records, sets 1-6
// for colour screens and 7-8 for monochrome ones, each element named and its look written out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/colour_sets_format.h"
#include "tools/compile_result.h"

namespace qv::tools {

struct colour_set_source {
    int number = 0;
    bool colour = true; // made for a colour screen, else for a monochrome one
    std::string title;
    std::array<std::uint8_t, formats::colour_set_words> words{};
    std::array<int, formats::colour_set_words> element_lines{}; // 0: the element was not given
    int line = 0;                                               // the set's "set" line
};

// The element of colour word 4-14 by its source name ("window_text" ... "highlight_d"); the
// word, or 0 for no element of that name.
std::size_t colour_element_word(std::string_view name);
const char* colour_element_name(std::size_t word);

// The attribute of a look written in a set for a colour screen ("light-grey on blue") or a
// monochrome one ("reverse"), either after "blinking"; false with the rule in `error`.
bool parse_look(std::string_view look, bool colour, std::uint8_t& attribute, std::string& error);

// Reads the source into sets in source order; `bytes` stays empty.
compile_result parse_colour_source(std::string_view source, std::vector<colour_set_source>& sets);

// Checks the sets against the rules of the disk and the colour set-up and lays them out as
// the SCREEN file.
compile_result build_colour_sets(const std::vector<colour_set_source>& sets);

// parse_colour_source, then build_colour_sets.
compile_result compile_colour_sets(std::string_view source);

} // namespace qv::tools
