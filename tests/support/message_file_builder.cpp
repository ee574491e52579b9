/*
 * Lays out a message file in memory as a 32-byte header, an index window and the message records.
 * The records' start is worked out from the highest message number before any record is built, so
 * that each offset is final when the index is written. Numbers without a message get the entry
 * 0000.
 */
#include "message_file_builder.h"

#include <cstdio>

namespace qv::test {

namespace {
std::string record(const test_message& m) {
    std::string r;
    r += '\0';
    r += static_cast<char>(m.width);
    r += static_cast<char>(m.height);
    r += static_cast<char>(m.flags);
    r += m.text;
    return r;
}
} // namespace

std::string build_message_file(const std::map<int, test_message>& given) {
    std::map<int, test_message> messages = given;
    // Also keeps the map from being empty, which rbegin below relies on.
    if (!messages.count(350)) messages[350] = test_message{20, 1, 4, "^ message file marker"};
    int highest = messages.rbegin()->first;

    std::string file(32, '\0');
    file.replace(0, 4, "NORM");
    std::string index;
    index += '\0';
    index += static_cast<char>(60);
    index += static_cast<char>(10);
    index += static_cast<char>(4);
    index += "INDEX..."; // eight bytes nobody reads
    // Each index entry takes five bytes, four digits and a space. With 350 as the highest number:
    // 32 + 12 + 5 * 351 = 1799, so the first record's entry reads 0707.
    std::size_t records_start =
        file.size() + index.size() + 5 * static_cast<std::size_t>(highest + 1);

    std::string records;
    std::map<int, std::size_t> offsets;
    for (const auto& [number, message] : messages) {
        offsets[number] = records_start + records.size();
        records += record(message);
    }
    // Each record's leading NUL ends the text before it; the last text needs this one.
    records += '\0';

    for (int n = 0; n <= highest; ++n) {
        char entry[8];
        auto it = offsets.find(n);
        // Offsets must stay within FFFF: a fifth digit would shift every later entry.
        std::snprintf(entry, sizeof entry, "%04X",
                      it == offsets.end() ? 0u : static_cast<unsigned>(it->second));
        index += entry;
        index += ' ';
    }
    return file + index + records;
}

std::string minimal_message_file() {
    std::map<int, test_message> messages;
    for (int n = 0; n <= 15; ++n)
        messages[n] = test_message{20, 1, 4, "Resident " + std::to_string(n)};
    messages[39] = test_message{30, 3, 4, "Installation menu"};
    messages[229] = test_message{30, 3, 4, "Help text"};
    return build_message_file(messages);
}

} // namespace qv::test
