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

enum class file_kind { none, window_data, px };

// What a file's content says it is, its name aside: a PX file when it begins with "ARGS:", the
// PX argument line; window data when its header is followed by the NUL of the first separator
// and its settings name ends within 8 characters or its last byte is the final NUL (`whole`:
// the bytes are the whole file; a header alone with a fitting name counts too); else none.
file_kind kind_of_content(std::string_view bytes, bool whole);

struct note_reading {
    bool refused = false;
    std::string refusal;              // why the installer would not load the file
    std::vector<std::string> repairs; // what the installer would mend, one line each
    note_file file;                   // the notes as the installer holds them after the load
    file_kind kind = file_kind::none; // what the file was read as
};

note_reading read_window_data(std::string_view bytes);
note_reading read_px(std::string_view bytes);
note_reading read_notes(file_kind kind, std::string_view bytes);

struct input_file;

// The notes of an input read once, in blocks: in the kind given, or for none in the kind its
// content says (a file of no known kind is refused). Memory stays within the store's capacity
// and a block whatever the input: window data are read no further than the capacity; a PX
// file's notes are kept up to it and, in a regular file, counted to its end to say by how much
// they are too large.
note_reading read_notes_input(input_file& in, file_kind kind);
// A PX file whose first bytes were read already (`head_whole`: they are all of it).
note_reading read_px_input(input_file& in, std::string_view head, bool head_whole);

// The window-data file of the notes: header, windows, final NUL.
std::string window_data_file(const note_file& file);
// The PX file key G writes of the notes.
std::string px_file(const note_file& file);

// A refusal when the notes' window data would not load with the default settings, naming by
// how many bytes they are too large; empty when they fit.
std::string too_large_for_store(const note_file& file);

} // namespace qv::notes
