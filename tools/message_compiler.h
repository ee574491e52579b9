// The message file MENU.WD compiled from its readable source (data/messages/menu.txt, whose
// head documents the format): a window-data file whose index window names each message's record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compile_result.h"

namespace qv::tools {

struct message_record {
    int number = 0;
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t flags = 4;
    std::string text; // text codes: 1 line break, 2 + letter attribute escape, 3-255 characters
    int line = 0;     // source line of the record's header
};

// Reads the readable source into records in source order; `bytes` stays empty.
compile_result parse_message_source(std::string_view source, std::vector<message_record>& records);

// Lays records out as the message file: 32-byte header, index window at 32 with an entry of
// four hexadecimal digits and a blank for every number 0 ... highest, the records in number
// order, a final NUL.
compile_result build_message_file(std::vector<message_record> records);

// parse_message_source, then build_message_file.
compile_result compile_message_file(std::string_view source);

} // namespace qv::tools
