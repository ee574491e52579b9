/*
 * Reads dumps back by looking for their header marker: all_screen_dumps cuts the text at each
 * marker and passes every slice to last_screen_dump, which fills one record line by line.
 */
#include "screen_dumps.h"

#include <sstream>

namespace qv::test {

int count_screen_dumps(const std::string& text) {
    int count = 0;
    for (std::size_t at = text.find("--- screen "); at != std::string::npos;
         at = text.find("--- screen ", at + 1))
        ++count;
    return count;
}

// A text without a header leaves dump untouched; one that breaks off early leaves it partly filled
// and gives false.
bool last_screen_dump(const std::string& text, screen_dump& dump) {
    std::size_t at = text.rfind("--- screen ");
    if (at == std::string::npos) return false;
    std::istringstream in(text.substr(at));
    std::getline(in, dump.header);
    for (auto& line : dump.lines)
        if (!std::getline(in, line)) return false;
    std::string marker;
    if (!std::getline(in, marker) || marker != "--- attributes") return false;
    for (auto& line : dump.attributes)
        if (!std::getline(in, line)) return false;
    return true;
}

std::vector<screen_dump> all_screen_dumps(const std::string& text) {
    std::vector<screen_dump> dumps;
    for (std::size_t at = text.find("--- screen "); at != std::string::npos;) {
        const std::size_t next = text.find("--- screen ", at + 1);
        screen_dump dump;
        // The last slice has npos as its length and runs to the end; an incomplete dump is
        // skipped.
        if (last_screen_dump(text.substr(at, next == std::string::npos ? next : next - at), dump))
            dumps.push_back(dump);
        at = next;
    }
    return dumps;
}

} // namespace qv::test
