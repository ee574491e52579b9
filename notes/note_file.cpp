/*
 * Reads and replaces the settings name at the front of a note file's header, and adds up the size
 * of its window data.
 */
#include "notes/note_file.h"

#include <algorithm>
#include <cstring>

namespace qv::notes {

std::string_view settings_name_of(const note_file& file) {
    const auto* bytes = reinterpret_cast<const char*>(file.header.data());
    // The view points into `file` and lasts only as long as its header.
    return {bytes, strnlen(bytes, file.header.size())};
}

void set_settings_name(note_file& file, std::string_view name) {
    file.header.fill(0);
    const std::size_t length = std::min<std::size_t>(name.size(), 8);
    std::copy_n(name.begin(), length, file.header.begin());
}

std::size_t window_data_length(const note_file& file) {
    std::size_t length = 1;
    for (const note_window& w : file.windows) length += 4 + w.text.size();
    return length;
}

} // namespace qv::notes
