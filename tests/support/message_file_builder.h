// Small message files for tests: a window-data file whose index window names each message's
// record by a four-digit hexadecimal offset.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qv::test {

struct test_message {
    std::uint8_t width = 20;
    std::uint8_t height = 1;
    std::uint8_t flags = 4;
    std::string text;
};

// Messages 0-15 lie back to back right after the index (as the resident copy needs), then the
// others in number order; the index covers 0 ... highest. Message 350 gets the format marker
// "^" unless `messages` names it.
std::string build_message_file(const std::map<int, test_message>& messages);

// A minimal message file with messages 0-15, 39, 229 and 350.
std::string minimal_message_file();

} // namespace qv::test
