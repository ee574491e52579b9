#include "converter/record_conversion.h"

#include "converter/console.h"

#include <string_view>

namespace qv::converter {

namespace {

constexpr int line_feed = '\n';
constexpr int form_feed = 12;
constexpr int line_break = 1;

struct label_word {
    std::string_view word;
    std::size_t column;
};

struct label_layout {
    int tipe;
    bool first_record;
    std::array<label_word, 4> words;
};

constexpr label_layout layouts[] = {
    {kind_notes, true, {{{"NOTE", 0}, {"CATEGORY", 68}}}},
    {kind_notes, false, {{{"NOTE", 0}, {"CATEGORY", 68}}}},
    {kind_people, true, {{{"NAME AND ADDRESS", 0}, {"TELEPHONE", 45}, {"CATEGORY", 68}}}},
    {kind_people, false, {{{"NAME AND ADDRESS", 0}, {"TELEPHONE", 39}, {"CATEGORY", 68}}}},
    {kind_tasks, true, {{{"PRI", 0}, {"TASK DESCRIPTION", 5}, {"DATE", 55}, {"CATEGORY", 68}}}},
    {kind_tasks, false, {{{"PRI", 0}, {"TASK DESCRIPTION", 5}, {"DATE", 55}, {"CATEGORY", 68}}}},
    {kind_schedule,
     true,
     {{{"DATE", 0}, {"TIME", 13}, {"SCHEDULE DESCRIPTION", 30}, {"CATEGORY", 68}}}},
    {kind_schedule,
     false,
     {{{"DATE", 0}, {"TIME", 13}, {"SCHEDULE DESCRIPTION", 30}, {"CATEGORY", 68}}}},
};

constexpr std::string_view kind_names[] = {"", "NOTES", "PEOPLE", "TASKS", "SCHEDULE"};

bool starts_window(int c) {
    return c >= 33 && c <= 223;
}

bool is_letter_or_digit(int c) {
    return is_letter(c) || is_digit(c);
}

void put_text(byte_sink& out, std::string_view text) {
    for (char c : text) sink_put(out, static_cast<unsigned char>(c));
}

// The phases shared by both heading skips: white space, a word with dashes, a time or page
// number, a word.
int skip_heading_start(byte_source& in) {
    int c = source_get(in);
    while (is_white(c)) c = source_get(in);
    while (is_letter(c) || c == '-') c = source_get(in);
    while (is_digit(c) || is_white(c) || c == ':') c = source_get(in);
    while (is_letter(c)) c = source_get(in);
    return c;
}

void count_record(int reccnt, int tipe) {
    console_printf("\r%d new record(s) created from file: %.*s", reccnt,
                   static_cast<int>(kind_names[tipe].size()), kind_names[tipe].data());
}

} // namespace

bool is_white(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

std::array<std::uint8_t, label_length> column_label(int tipe, bool first_record) {
    std::array<std::uint8_t, label_length> label{};
    label.fill(' ');
    for (const label_layout& layout : layouts) {
        if (layout.tipe != tipe || layout.first_record != first_record) continue;
        for (const label_word& word : layout.words) {
            for (std::size_t i = 0; i < word.word.size(); ++i) {
                label[word.column + i] = static_cast<std::uint8_t>(word.word[i]);
            }
        }
    }
    return label;
}

void write_window_header(byte_sink& out) {
    sink_put(out, 78);
    sink_put(out, 9);
    sink_put(out, 4);
}

void write_label(byte_sink& out, int tipe, bool first_record) {
    for (std::uint8_t c : column_label(tipe, first_record)) sink_put(out, c);
    sink_put(out, line_break);
}

int skip_notes_heading(byte_source& in) {
    int c = skip_heading_start(in);
    while (is_white(c)) c = source_get(in);
    return c;
}

int behead(byte_source& in) {
    int c = skip_heading_start(in);
    while (is_white(c) || c == '-') c = source_get(in);
    while (is_white(c) || is_letter(c)) c = source_get(in);
    while (is_white(c) || c == '-') c = source_get(in);
    return c;
}

void clean(byte_source& in, byte_sink& out) {
    for (int c = source_get(in); c != end_of_input; c = source_get(in)) {
        if (c == form_feed) {
            while (is_letter(c) || is_white(c)) c = source_get(in);
            while (is_digit(c)) c = source_get(in);
            while (is_white(c)) c = source_get(in);
            if (c == end_of_input) break;
        }
        sink_put(out, c);
    }
}

void cut(byte_source& in, byte_sink& out, int tipe, int flag) {
    console_write("\n");
    int reccnt = 0;
    for (int c = source_get(in); c != end_of_input; c = source_get(in)) {
        if (c != line_feed) {
            sink_put(out, c);
            continue;
        }
        c = source_get(in);
        if (c == '-') {
            while (c == '-' || is_white(c)) c = source_get(in);
            sink_put(out, 0);
            if (starts_window(c)) write_window_header(out);
            while (c != end_of_input && !is_letter_or_digit(c)) c = source_get(in);
            if (c != end_of_input && flag != no_labels) write_label(out, tipe, false);
            ++reccnt;
            count_record(reccnt, tipe);
        } else {
            sink_put(out, line_break);
            for (; is_white(c); c = source_get(in)) {
                if (c == line_feed) sink_put(out, line_break);
            }
        }
        if (c == end_of_input) break;
        sink_put(out, c);
    }
    if (out.last != 0 && out.last != end_of_input) sink_put(out, 0);
}

void begin_notes(byte_sink& hold) {
    put_text(hold, "NORM ");
    for (int i = 0; i < 28; ++i) sink_put(hold, 0);
    write_window_header(hold);
}

void copy_notes(byte_source& notes, byte_sink& hold, int flag) {
    int c = skip_notes_heading(notes);
    if (flag != no_labels) write_label(hold, kind_notes, true);
    if (c != end_of_input) sink_put(hold, c);
    clean(notes, hold);
}

bool copy_report(byte_source& in, byte_sink& hold, byte_sink& out, int tipe, int flag) {
    int c = behead(in);
    if (c < 32 || c > 223) return false; // end_of_input too
    write_window_header(out);
    if (flag != no_labels) write_label(out, tipe, true);
    sink_put(hold, c);
    clean(in, hold);
    return true;
}

} // namespace qv::converter
