// Turning one Instant Recall report into window records: heading skip, page-break removal,
// records split at separator lines, window headers 78, 9, 4 and optional column labels.
//
// `clean` and `cut` are steps that take the text a block at a time and keep where they are
// between blocks; each looks for the bytes its rules name (a form feed, a line feed, the dashes
// and blanks of a separator line) and copies the runs between them in one move. The cut can
// take its text straight from the clean (a sink of the cut): the report is then read once.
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

// Where `clean` stands between two blocks of the report.
enum class clean_step {
    report_text,  // copying up to the next form feed
    page_heading, // skipping a page break's letters and white space, the form feed with them
    page_number,  // skipping its digits
    page_end,     // skipping the white space after them
};

struct clean_state {
    clean_step step = clean_step::report_text;
};

// The next block of the report, without its page breaks, to out.
void clean_take(clean_state& clean, std::span<const std::uint8_t> text, byte_sink& out);

// Copies in to out without page breaks.
void clean(byte_source& in, byte_sink& out);

// Where `cut` stands between two blocks of the cleaned report.
enum class cut_step {
    record_text,  // copying a record's text up to the next line feed
    line_end,     // after a line feed: the next character tells a separator from a line end
    separator,    // skipping the dashes and white space of a separator line
    record_start, // skipping what lies before the next record's first letter or digit
    line_start,   // dropping the white space at the start of a record's next line
};

struct cut_state {
    byte_sink* out = nullptr;
    int tipe = kind_notes;
    int flag = 0;
    cut_step step = cut_step::record_text;
    bool begun = false; // the console's new line for the counter is written
    // The text comes with its line ends unjoined (byte_source::unjoined_line_ends): the cut
    // reads a CR LF as a line feed itself, and holds a CR that ends a block until the next.
    bool joins_line_ends = false;
    bool held_carriage_return = false;
    // The kind's label for later records, line break too.
    const std::array<std::uint8_t, label_length + 1>* later_label = nullptr;
};

// A cut of a report of that kind into out. It begins (the console's new line, the counter at 0)
// with the first bytes it takes, or with cut_begin.
cut_state cut_into(byte_sink& out, int tipe, int flag);
void cut_begin(cut_state& cut);
// The end of the cleaned text: what the step reached still gives, and the separator NUL of a last
// record that has no separator line of its own. Nothing for a cut that never began.
void cut_end(cut_state& cut);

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

// The NOTES steps in one pass: what they would write to the hold file goes straight into the cut
// to out. A source with unjoined line ends has them joined by the cut, which scans for the line
// feeds anyway, so that the text is looked at once.
void convert_notes_text(byte_source& notes, byte_sink& out, int flag);

// `man_file`'s steps after the hold file in one pass, likewise; false when the report adds
// nothing.
bool convert_report_text(byte_source& in, byte_sink& out, int tipe, int flag);

} // namespace qv::converter
