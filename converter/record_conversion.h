// Turning one Instant Recall report into window records: heading skip, page-break removal,
// records split at separator lines, window headers 78, 9, 4 and optional column labels.
#pragma once

#include "converter/byte_io.h"
#include "formats/window_data_format.h"

#include <array>
#include <cstdint>

namespace qv::converter {

// Kinds of report (`tipe`).
constexpr int kind_notes = 1;
constexpr int kind_people = 2;
constexpr int kind_tasks = 3;
constexpr int kind_schedule = 4;

// `flag` value of a run without column labels.
constexpr int no_labels = 1;

constexpr std::size_t label_length = 76;
constexpr std::size_t header_length = formats::window_file_header_bytes;

bool is_white(int c);
bool is_letter(int c);
bool is_digit(int c);

// The column label of a kind, for the first record of the file or a later one.
std::array<std::uint8_t, label_length> column_label(int tipe, bool first_record);

// The window header of every record: width 78, height 9, flags 4.
void write_window_header(byte_sink& out);

// The label and the line break after it.
void write_label(byte_sink& out, int tipe, bool first_record);

// Skips the heading of a NOTES report; the first character after it, or end_of_input.
int skip_notes_heading(byte_source& in);

// Skips the heading of a PEOPLE, SCHEDULE or TASKS report; the first character after it.
int behead(byte_source& in);

// Copies in to out without page breaks.
void clean(byte_source& in, byte_sink& out);

// Copies the cleaned report in to out as window bytes, keeping the console's record counter.
// A report whose last record has no separator line gets the separator NUL here, so that the
// output stays a sequence of whole windows.
void cut(byte_source& in, byte_sink& out, int tipe, int flag);

// NOTES, first step: the output file's header and the first window's separator and header.
void begin_notes(byte_sink& hold);

// NOTES, the steps between opening the report and cutting: heading, label, report text.
void copy_notes(byte_source& notes, byte_sink& hold, int flag);

// PEOPLE, SCHEDULE, TASKS, the steps between opening the hold file and cutting: the first
// record's window header and label go to out, the report text to hold. False when the report
// has nothing after its heading that starts a record: it adds nothing.
bool copy_report(byte_source& in, byte_sink& hold, byte_sink& out, int tipe, int flag);

} // namespace qv::converter
