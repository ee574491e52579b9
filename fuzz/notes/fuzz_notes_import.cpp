// Any bytes to quorvel-notes' readers; the first byte chooses which: 0 JSON, 1 text, 2 Markdown
// (the importers), 3 a window-data file, 4 a PX file (read as the installer loads them). What
// is read must make a sound window-data file that reads back with no repair, the same through
// JSON byte for byte, and text must export to text that imports to the same notes. abort()
// otherwise.
#include "notes/json_notes.h"
#include "notes/markdown_notes.h"
#include "notes/note_io.h"
#include "notes/text_notes.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace qv::notes;

namespace {

void check_round_trip(const note_file& file) {
    const std::string wd = window_data_file(file);
    const note_reading again = read_window_data(wd);
    if (window_data_length(file) < default_store_capacity) {
        if (again.refused || !again.repairs.empty()) std::abort();
        if (window_data_file(again.file) != wd) std::abort();
    }
    note_file back;
    input_error error;
    if (!import_json(export_json(file), back, error)) std::abort();
    if (window_data_file(back) != wd) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    note_file file;
    input_error error;
    switch (data[0] % 5) {
    case 0:
        if (import_json(input, file, error)) check_round_trip(file);
        break;
    case 1:
        if (import_text(input, file, error)) {
            check_round_trip(file);
            const std::string text = export_text(file);
            note_file back;
            if (!import_text(text, back, error) || export_text(back) != text) std::abort();
        }
        break;
    case 2:
        if (import_markdown(input, file, error)) check_round_trip(file);
        break;
    default: {
        const note_reading r = data[0] % 5 == 3 ? read_window_data(input) : read_px(input);
        if (!r.refused) check_round_trip(r.file);
        break;
    }
    }
    return 0;
}
