// The kit's note files read into notes and written back, by the rules of formats/ that the
// installer's load, save and conversions follow: a window-data file is mended as the installer
// mends it when it loads one (each repair named), a PX file read as key F reads it, and both
// written byte for byte as the installer writes them.
#pragma once

#include "formats/window_data_format.h"
#include "notes/note_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::notes {

// The room for window data of the installer's text store with the default settings (no
// expanded memory, ample conventional memory): data must stay below it.
inline constexpr std::uint32_t default_store_capacity = formats::store_capacity;

enum class file_kind { window_data, px };

// A file named *.PX (any case) is a PX file and *.WD a window-data file; any other is a PX
// file when it begins with "ARGS:", the PX argument line, else a window-data file.
file_kind kind_of(std::string_view name, std::string_view bytes);

struct note_reading {
    bool refused = false;
    std::string refusal;              // why the installer would not load the file
    std::vector<std::string> repairs; // what the installer would mend, one line each
    note_file file;                   // the notes as the installer holds them after the load
};

note_reading read_window_data(std::string_view bytes);
note_reading read_px(std::string_view bytes);
note_reading read_notes(file_kind kind, std::string_view bytes);

// The window-data file of the notes: header, windows, final NUL.
std::string window_data_file(const note_file& file);
// The PX file key G writes of the notes.
std::string px_file(const note_file& file);

// A refusal when the notes' window data would not load with the default settings, naming by
// how many bytes they are too large; empty when they fit.
std::string too_large_for_store(const note_file& file);

} // namespace qv::notes
