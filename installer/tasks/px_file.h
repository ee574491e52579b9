// PX files, the note files of the maker's older note program: a fixed header and strings section,
// then after "NOTES:" and GS one note per window, each a line of three numbers (width, height,
// flags), the text, and GS CR LF. The reader turns the notes into the text store's windows, the
// writer the store's windows into a PX file; the rules of both are the shared ones of
// formats/px_format.h, here over the store and DOS handles, reading and writing in blocks.
#pragma once

#include "formats/px_format.h"
#include "store/file_slot.h"
#include "store/text_store.h"

namespace qv::installer::tasks {

// The layout's constants, for the tasks and their tests.
using formats::px_default_flags;
using formats::px_default_height;
using formats::px_default_width;
using formats::px_group_separator;
using formats::px_header_count;
using formats::px_header_numbers;
using formats::px_header_per_line;

// read_px_number's results.
constexpr int px_number_read = 1;
constexpr int px_no_number = 0;
constexpr int px_end_of_file = -1;

// Replaces the store's windows by the notes of the file and makes the last one current. 1 read;
// 0 when the file cannot be opened (147), a read fails (154 with the path; the store is left
// empty) or its notes would not fit the store as a window-data file (134 with the path; the
// store is left empty).
int read_px_file(store::file_slot& source);
// Reads one header number byte by byte from the handle: skips CR, LF and blanks, then reads a
// decimal number into `number` (which keeps its value when no digit comes) and puts the byte after
// it back. 1 read, 0 no digit, -1 end of file (the digits read so far stored).
int read_px_number(std::uint8_t handle, std::uint16_t* number);

// Writes the store's windows as a PX file through the hold file in the destination's
// directory, which then replaces the destination in one step. 1, or 0 (reported: 161 or 151)
// with the destination as it was.
int write_px_file(const store::file_slot& destination);
// One note from the window whose separator is at p; the position of the next separator, or 0
// when a write failed.
store::store_pos write_px_window(std::uint8_t handle, store::store_pos p);
// The value 0-255 in decimal without leading zeros; -1 when a write failed.
int write_px_decimal(std::uint8_t handle, std::uint8_t value);
// Formats into an 80-byte buffer and writes it byte by byte, a CR before every LF. 1, or -1
// when a write failed.
int px_printf(std::uint8_t handle, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace qv::installer::tasks
