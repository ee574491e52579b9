/*
 * Reads and writes the settings name in the header, and works out and words the size of the window
 * data the notes would make.
 */
#include "notes/note_file.h"

#include "formats/window_data_format.h"

#include <algorithm>
#include <cstring>

namespace qv::notes {

std::string_view settings_name_of(const note_file& file) {
    const auto* bytes = reinterpret_cast<const char*>(file.header.data());
    // The view points into file.header, so it must not outlive the file and it changes with the
    // header.
    return {bytes, strnlen(bytes, file.header.size())};
}

void set_settings_name(note_file& file, std::string_view name) {
    file.header.fill(0);
    // Bytes past the eighth are dropped; the zeros filled in above end the name.
    const std::size_t length = std::min<std::size_t>(name.size(), 8);
    std::copy_n(name.begin(), length, file.header.begin());
}

std::size_t window_data_length(const note_file& file) {
    std::size_t length = 1;
    for (const note_window& w : file.windows) length += 4 + w.text.size();
    return length;
}

std::string too_large_text(std::size_t data_bytes, bool counted_to_end) {
    const std::size_t most = formats::store_capacity - 1;
    const std::string most_text = std::to_string(most);
    if (!counted_to_end)
        return "its window data would take more than the " + most_text +
               " bytes the installer loads with the default settings";
    // Needs data_bytes above most, or the subtraction wraps; data just as long as the capacity
    // give "1 byte".
    const std::size_t more = data_bytes - most;
    return "its window data would take " + std::to_string(data_bytes) + " bytes, " +
           std::to_string(more) + (more == 1 ? " byte" : " bytes") + " more than the " + most_text +
           " the installer loads with the default settings";
}

} // namespace qv::notes
