// The options of a quorvel-notes run, as its command line gave them, and what the commands share
// to read their files and write their output.
#pragma once

#include "notes/note_file.h"
#include "notes/note_io.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::notes {

enum class notes_format { none, text, markdown, json, jsonl, px };
enum class colour_use { never, always, when_terminal };

struct notes_options {
    notes_format format = notes_format::none;      // -f: export's output, import's input
    file_kind from = file_kind::none;              // --from of the commands that read notes
    notes_format import_from = notes_format::none; // --from of import
    std::string output;                            // -o
    bool repair = false;                           // read damaged window data as mended
    bool long_lines = false;                       // list: first lines whole
    bool translit = false;                         // import, edit: typographic characters
    std::vector<std::size_t> windows;              // --window: numbers from 1
    // grep
    bool ignore_case = false;
    bool invert = false;
    bool count = false;
    bool files_with_matches = false;
    bool line_numbers = false;
    bool words = false;
    bool fixed = false;
    std::vector<std::string> patterns; // -e
    colour_use colour = colour_use::never;
    std::vector<std::string> args; // after the command
};

// A line on standard error, after the program's name.
void say(const std::string& text);
// Writes `bytes` to `path` (empty or "-": standard output); false with the reason said.
bool write_or_say(const std::string& path, std::string_view bytes);
// The last part of `path`, after its last "/".
std::string base_name(const std::string& path);
// The notes of FILE ("-": standard input), read once as the options say: damaged window data
// are refused with what is damaged, or with --repair read as the installer mends them (the
// repairs said). False with the reason said.
bool load_notes(const std::string& path, const notes_options& o, note_file& file,
                file_kind* kind = nullptr);

} // namespace qv::notes
