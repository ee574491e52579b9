// The converter's run: the dialogue, the four reports in the order of their windows, each read
// once, and the hold file "hold.$$$", created and deleted where the run always did (the cut
// takes the cleaned text straight from the clean, so the file stays empty). The output is
// written under a work name beside it and replaces the old file only when the run has ended
// well.
#pragma once

#include "converter/byte_io.h"
#include "hostdos/text_stream.h"

#include <string>
#include <string_view>

namespace qv::converter {

constexpr std::size_t directory_input_chars = 79;
constexpr std::size_t name_input_chars = 7;
// The program's path buffers hold 80 bytes with the NUL; the longest report name is "schedule".
constexpr std::size_t path_buffer_bytes = 80;
constexpr std::size_t max_directory_chars = path_buffer_bytes - 1 - 1 - 8;

constexpr int status_hold_not_deleted = 255;
constexpr int status_file_failed = 255;

// The output's work name, in the output's own directory; never a ".wd" name, never the hold file.
constexpr std::string_view output_work_name = "IR-TO-QV.$$$";

struct converter_state {
    std::string holdpath; // the report directory with its final backslash
    std::string filepath; // the report being opened
    std::string filetxt;  // the output file
    std::string worktxt;  // the output under its work name until the run has ended well
    int flag = 0;         // no_labels, or anything else for labels
    // The streams are not cleared (that would touch every byte of their buffers): only the
    // buffers read or written through take memory, and the hold file's never is.
    hostdos::text_stream tempfile;
    bool tempfile_open = false;
    bool hold_made = false; // the hold file on disk is the one this run made
    hostdos::text_stream outfile;
    bool outfile_open = false;
    hostdos::text_stream infile;
    byte_sink out{}; // the output file, for the whole run
};

extern converter_state converter;

void converter_reset();

// The whole program after the drives are set up; the exit status.
int run_converter();

// The three questions; their answers land in `converter`.
void ask_directory();
void ask_output_name();
void ask_header();

// Creates the hold and output files and converts NOTES, PEOPLE, SCHEDULE and TASKS; the exit
// status. Only a run through all four (missing reports let pass included) replaces the old
// output; a stop at a missing report or a failure leaves it as it was.
int convert_reports();

// A report that cannot be opened: true when the user goes on without it, false when the user
// stops (the hold file is then deleted).
bool errhandle(std::string_view filein);

} // namespace qv::converter
