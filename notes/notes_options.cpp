/*
 * Holds the steps the commands share: messages on standard error, output with its failure
 * reported, and the loading of notes. write_or_say and load_notes report the reason for a failure
 * themselves, so callers just return a status. load_notes fills its results on success alone.
 */
#include "notes/notes_options.h"

#include "notes/note_input.h"
#include "notes/output_file.h"

#include <cstdio>

namespace qv::notes {

void say(const std::string& text) {
    std::fprintf(stderr, "quorvel-notes: %s\n", text.c_str());
}

bool write_or_say(const std::string& path, std::string_view bytes) {
    std::string error;
    if (write_output(path, bytes, error)) return true;
    say(error);
    return false;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool load_notes(const std::string& path, const notes_options& o, note_file& file, file_kind* kind) {
    input_file in;
    std::string error;
    if (!open_input(path, in, error)) {
        say(error);
        return false;
    }
    note_reading r = read_notes_input(in, o.from);
    if (r.refused) {
        say(path + ": refused: " + r.refusal);
        return false;
    }
    // The repairs are listed in either case, so a refusal comes after the list of what is damaged.
    for (const std::string& repair : r.repairs) {
        std::string line = path;
        line += o.repair ? ": repaired: " : ": damaged: ";
        line += repair;
        say(line);
    }
    if (!r.repairs.empty() && !o.repair) {
        say(path + ": refused: its window data are damaged (--repair reads them as the "
                   "installer mends them)");
        return false;
    }
    // Reached when nothing was damaged or --repair accepted the mending.
    file = std::move(r.file);
    if (kind != nullptr) *kind = r.kind;
    return true;
}

} // namespace qv::notes
