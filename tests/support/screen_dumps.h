// The screen dumps a headless installer writes to its QV_SCREEN file, read back.
#pragma once

#include <string>
#include <vector>

namespace qv::test {

// The last screen dump of a QV_SCREEN file: its 25 text lines and 25 attribute lines.
struct screen_dump {
    std::string header;
    std::string lines[25];
    std::string attributes[25];
};
bool last_screen_dump(const std::string& dump_file_text, screen_dump& dump);
int count_screen_dumps(const std::string& dump_file_text);
// Every whole dump of a QV_SCREEN file, in order.
std::vector<screen_dump> all_screen_dumps(const std::string& dump_file_text);

} // namespace qv::test
