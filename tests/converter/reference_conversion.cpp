/*
 * Turns the reports into one output string and the console text that goes with it. convert strips
 * each report's heading, clean copies the rest into a hold string without page headings, and cut
 * reads that string back and writes records, closing each with a byte 0 and dividing lines with a
 * byte 1. The output grows through the whole run; cut leaves it ending in 0, and the next report's
 * window header follows straight on.
 */
#include "reference_conversion.h"

#include <vector>

namespace reference {

namespace {

constexpr int eof = -1;
constexpr int line_feed = '\n';
constexpr int form_feed = 12;

// A file opened for reading in text mode.
struct text_file {
    std::string_view disk;
    std::size_t at = 0;
    bool ended = false;
};

// The cast keeps byte 0xFF at 255, apart from eof, which is -1. A CR with no line feed after it
// comes out as itself. Once ended is set, later calls give eof again, even with bytes left after a
// Ctrl-Z.
int get(text_file& file) {
    if (file.ended || file.at == file.disk.size()) {
        file.ended = true;
        return eof;
    }
    int c = static_cast<unsigned char>(file.disk[file.at++]);
    if (c == '\r' && file.at < file.disk.size() && file.disk[file.at] == '\n') {
        c = line_feed;
        ++file.at;
    }
    if (c == 0x1A) {
        file.ended = true;
        return eof;
    }
    return c;
}

// A character written to a file in text mode.
void put(std::string& disk, int c) {
    if (c == line_feed) disk += '\r';
    disk += static_cast<char>(c);
}

void put_text(std::string& disk, std::string_view text) {
    for (char c : text) put(disk, static_cast<unsigned char>(c));
}

bool white(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool digit(int c) {
    return c >= '0' && c <= '9';
}

std::string kind_name(int tipe) {
    switch (tipe) {
    case 1: return "NOTES";
    case 2: return "PEOPLE";
    case 3: return "TASKS";
    default: return "SCHEDULE";
    }
}

// Each loop eats one part of the heading and may match nothing. From "NOTES 10:15 am\nMilk" they
// take the word, the time, "am" and the line feed; M is returned, already read, for the caller to
// store.
int skip_notes_heading(text_file& in) {
    int c = get(in);
    while (white(c)) c = get(in);
    while (letter(c) || c == '-') c = get(in);
    while (digit(c) || white(c) || c == ':') c = get(in);
    while (letter(c)) c = get(in);
    while (white(c)) c = get(in);
    return c;
}

// Goes further than the notes heading: a rule of dashes, the column words and a second rule are
// dropped too.
int behead(text_file& in) {
    int c = get(in);
    while (white(c)) c = get(in);
    while (letter(c) || c == '-') c = get(in);
    while (digit(c) || white(c) || c == ':') c = get(in);
    while (letter(c)) c = get(in);
    while (white(c) || c == '-') c = get(in);
    while (white(c) || letter(c)) c = get(in);
    while (white(c) || c == '-') c = get(in);
    return c;
}

void clean(text_file& in, std::string& hold) {
    for (int c = get(in); c != eof; c = get(in)) {
        // The form feed counts as white, so the first loop takes it. From "\fPage 2\nCall" the
        // loops drop everything up to C, which is then stored. The eof test keeps -1 from being
        // written as a byte 0xFF.
        if (c == form_feed) {
            while (letter(c) || white(c)) c = get(in);
            while (digit(c)) c = get(in);
            while (white(c)) c = get(in);
            if (c == eof) break;
        }
        put(hold, c);
    }
}

void put_window_header(std::string& out) {
    put(out, 78);
    put(out, 9);
    put(out, 4);
}

void put_label(std::string& out, int tipe, bool first_record) {
    put_text(out, column_label(tipe, first_record));
    put(out, 1);
}

void cut(text_file& in, std::string& out, int tipe, bool labels, std::string& console) {
    console += "\n";
    int reccnt = 0;
    int c = get(in);
    while (c != eof) {
        if (c != line_feed) {
            put(out, c);
            c = get(in);
            continue;
        }
        c = get(in);
        // Only a dash straight after the line feed that ends a run of text starts a separator;
        // after a blank line or indentation it is copied as text.
        if (c == '-') {
            while (c == '-' || white(c)) c = get(in);
            put(out, 0);
            if (c >= 33 && c <= 223) put_window_header(out);
            while (c != eof && !letter(c) && !digit(c)) c = get(in);
            if (c != eof && labels) put_label(out, tipe, false);
            ++reccnt;
            console += '\r';
            console += std::to_string(reccnt);
            console += " new record(s) created from file: ";
            console += kind_name(tipe);
        } else {
            // Blank lines are kept and indentation is lost: "a\n\n  b" gives a, 1, 1, b.
            put(out, 1);
            while (white(c)) {
                if (c == line_feed) put(out, 1);
                c = get(in);
            }
        }
        if (c == eof) break;
        put(out, c);
        c = get(in);
    }
    // This converter closes a last record that has no separator line of its own.
    if (!out.empty() && out.back() != '\0') put(out, 0);
}

// A missing report let pass: the question, the answer Y echoed, and an empty file.
text_file open_report(const std::optional<std::string>& report, std::string_view name,
                      std::string& console) {
    if (report) return text_file{*report};
    console += "\n\nC:\\ir\\" + std::string(name) +
               " could not be opened.\n\nIf this file was intentionally left out then answer "
               "<Y>es below.  If \nthis error was not expected, and you would like to restart "
               "this\nprocedure, enter <N>o below.\n\n\t\tCONTINUE (Y\\N) [N]: Y";
    return text_file{};
}

} // namespace

std::string read_text_mode(std::string_view disk) {
    text_file file{disk};
    std::string text;
    for (int c = get(file); c != eof; c = get(file)) text += static_cast<char>(c);
    return text;
}

std::string column_label(int tipe, bool first_record) {
    struct word {
        const char* text;
        std::size_t column;
    };
    std::vector<word> words;
    switch (tipe) {
    case 1: words = {{"NOTE", 0}, {"CATEGORY", 68}}; break;
    case 2:
        words = {
            {"NAME AND ADDRESS", 0}, {"TELEPHONE", first_record ? 45u : 39u}, {"CATEGORY", 68}};
        break;
    case 3: words = {{"PRI", 0}, {"TASK DESCRIPTION", 5}, {"DATE", 55}, {"CATEGORY", 68}}; break;
    default:
        words = {{"DATE", 0}, {"TIME", 13}, {"SCHEDULE DESCRIPTION", 30}, {"CATEGORY", 68}};
        break;
    }
    // The last word ends at 68 + 8 = 76, and each replacement is as long as what it covers, so the
    // width stays 76.
    std::string label(76, ' ');
    for (const word& w : words) label.replace(w.column, std::string_view(w.text).size(), w.text);
    return label;
}

conversion convert(const report_set& reports, bool labels) {
    conversion run;
    std::string& out = run.output;
    run.console += "\n\n Processing files for conversion...";

    std::string hold;
    // Five characters and 28 zeros fill offsets 0 to 32, so the window header starts at 33. None
    // is a line feed, so cut copies them unchanged.
    put_text(hold, "NORM ");
    for (int i = 0; i < 28; ++i) put(hold, 0);
    put_window_header(hold);
    text_file notes = open_report(reports[0], "notes", run.console);
    int c = skip_notes_heading(notes);
    if (labels) put_label(hold, 1, true);
    if (c != eof) put(hold, c);
    clean(notes, hold);
    text_file hold_back{hold};
    cut(hold_back, out, 1, labels, run.console);

    struct later {
        std::size_t index;
        const char* name;
        int tipe;
    };
    // index follows the order of report_set and tipe the label numbers, which differ for the
    // schedule: index 2, tipe 4.
    for (const later& report :
         {later{1, "people", 2}, later{2, "schedule", 4}, later{3, "tasks", 3}}) {
        text_file in = open_report(reports[report.index], report.name, run.console);
        run.console += "\n Processing files for conversion...";
        hold.clear();
        c = behead(in);
        // A report with nothing usable after its heading adds no window, whereas missing notes
        // still leave a window header.
        if (c == eof || c < 32 || c > 223) continue;
        put_window_header(out);
        if (labels) put_label(out, report.tipe, true);
        put(hold, c);
        clean(in, hold);
        text_file back{hold};
        cut(back, out, report.tipe, labels, run.console);
    }
    return run;
}

} // namespace reference
