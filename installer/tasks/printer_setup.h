// The printer set-up (menu key C): the control texts of a printer type as setting strings 8-10
// of GLOBAL.GA and its page layout in NORM.LA.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::installer::tasks {

constexpr int message_printer_types = 236;
constexpr int message_printer_not_listed = 237;

// The texts are kept as the product reads them: "\027" is four characters that the product
// turns into the byte 27 when it prints, and "%u" is its own place holder.
struct printer_type {
    std::uint8_t key;
    std::string_view bold_on;      // setting string 8
    std::string_view underline_on; // setting string 9
    std::string_view both_off;     // setting string 10
    std::uint16_t page_length;     // 66 or 60 lines
};

inline constexpr printer_type printer_types[] = {
    {'A', R"(\027E)", R"(\027-1)", R"(\027-0\027F)", 66},
    {'B', R"(\027\031)", R"(\015)", R"(\027\032\014)", 66},
    {'C', R"(\027H)", R"(\027C)", R"(\027I\027D)", 66},
    {'D', R"(\027K3)", R"(\027I)", R"(\027M\027J)", 66},
    {'J', R"(\027(s3B)", R"(\027&dD)", R"(\027(s0B\027&d@)", 60},
    {'K', R"(\027(s7B)", R"(\027&dD)", R"(\027(s0B\027&d@)", 60},
    {'L', R"(\027[1m)", R"(\027[4m\027[0;3;10;0;0;0%u)", R"(\027[22m\027[24m\027[%u)", 60},
    {'M', "@FONT COURR10B;", "@ULON;", "@FONT COURR10;@ULOFF;", 60},
    {'Q', R"(\027(s1B)", R"(\027&dD)", R"(\027(s0B\027&d@)", 60},
    {'R', R"(\027(s3B)", R"(\027&d1D)", R"(\027(s0B\027&d@)", 60},
    {'S', R"(\027d\001\000)", R"(\027-\001)", R"(\027e\001\000\027-\000)", 60},
};

// The type behind an upper-case key, or none.
const printer_type* find_printer_type(std::uint8_t key);

// Asks for the type with message 236 and stores it; Z shows message 237, any other key ends.
// Nothing is written when a settings file could not be read, the texts do not fit, or the user
// declines to create GLOBAL.GA.
void setup_printer();

} // namespace qv::installer::tasks
