#include "converter/record_conversion.h"

#include "converter/console.h"
#include "converter/record_counter.h"
#include "formats/window_data_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::converter {

namespace {

constexpr std::uint8_t line_feed = '\n';
constexpr std::uint8_t carriage_return = '\r';
constexpr std::uint8_t form_feed = 12;
constexpr std::uint8_t line_break = 1;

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

constexpr std::size_t label_count = std::size(layouts);

// A label with the line break after it, as it goes into the output.
using label_line = std::array<std::uint8_t, label_length + 1>;

// The eight label lines, laid out once when the program is built.
constexpr std::array<label_line, label_count> label_lines = [] {
    std::array<label_line, label_count> lines{};
    for (std::size_t i = 0; i < label_count; ++i) {
        lines[i].fill(' ');
        for (const label_word& word : layouts[i].words) {
            for (std::size_t c = 0; c < word.word.size(); ++c) {
                lines[i][word.column + c] = static_cast<std::uint8_t>(word.word[c]);
            }
        }
        lines[i][label_length] = line_break;
    }
    return lines;
}();

const label_line& label_line_of(int tipe, bool first_record) {
    for (std::size_t i = 0; i < label_count; ++i) {
        if (layouts[i].tipe == tipe && layouts[i].first_record == first_record) {
            return label_lines[i];
        }
    }
    return label_lines[0];
}

constexpr std::string_view kind_names[] = {"", "NOTES", "PEOPLE", "TASKS", "SCHEDULE"};

// Every window the converter writes is 78 x 9, flags 4: the separator NUL and the header of the
// record after it, and the header alone where the separator is already written.
constexpr std::array<std::uint8_t, formats::window_header_bytes> separator_and_header =
    formats::window_record_start(78, 9, 4);
constexpr std::span<const std::uint8_t> window_header =
    std::span(separator_and_header).subspan<1>();

// The output's header, its settings field the settings name and a blank (as the converter's
// files have always named it), then the first window's separator and header.
constexpr auto file_start = [] {
    std::array<std::uint8_t, formats::window_file_header_bytes + formats::window_header_bytes>
        bytes{};
    const auto header = formats::window_file_header(formats::default_settings_name);
    std::copy(header.begin(), header.end(), bytes.begin());
    bytes[std::string_view(formats::default_settings_name).size()] = ' ';
    std::copy(separator_and_header.begin(), separator_and_header.end(),
              bytes.begin() + formats::window_file_header_bytes);
    return bytes;
}();

bool starts_window(int c) {
    return c >= 33 && c <= 223;
}

bool is_letter_or_digit(int c) {
    return is_letter(c) || is_digit(c);
}

bool in_separator(std::uint8_t c) {
    return c == '-' || is_white(c);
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

const std::uint8_t* find_byte(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t c) {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return found == nullptr ? end : static_cast<const std::uint8_t*>(found);
}

#if defined(__SSE2__)
// Of sixteen bytes, a bit for each that is white space (is_white): a blank, or 9 to 13.
unsigned white_bits(__m128i chunk) {
    __m128i blanks = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '));
    __m128i above_tab = _mm_sub_epi8(chunk, _mm_set1_epi8('\t'));
    __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(above_tab, _mm_set1_epi8(4)), above_tab);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(blanks, controls)));
}

unsigned bits_of(__m128i chunk, std::uint8_t c) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(c)))));
}

__m128i load16(const std::uint8_t* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}
#endif

// The end of the run of dashes and white space at `from`: sixteen bytes at a time where the
// compiler can look at so many at once, the rest a byte at a time.
const std::uint8_t* skip_separator(const std::uint8_t* from, const std::uint8_t* end) {
#if defined(__SSE2__)
    while (end - from >= 16) {
        __m128i chunk = load16(from);
        unsigned other = ~(white_bits(chunk) | bits_of(chunk, '-')) & 0xFFFFu;
        if (other != 0) return from + std::countr_zero(other);
        from += 16;
    }
#endif
    while (from != end && in_separator(*from)) ++from;
    return from;
}

// White space at `from` passed, up to `end` (a step's white space after a line feed): where it
// stops; `line_feeds` counts the line feeds passed.
const std::uint8_t* skip_white(const std::uint8_t* from, const std::uint8_t* end,
                               std::size_t& line_feeds) {
#if defined(__SSE2__)
    while (end - from >= 16) {
        __m128i chunk = load16(from);
        unsigned other = ~white_bits(chunk) & 0xFFFFu;
        unsigned feeds = bits_of(chunk, line_feed);
        auto run = other == 0 ? 16u : static_cast<unsigned>(std::countr_zero(other));
        // Seldom more than one: each is cleared in turn.
        for (feeds &= (1u << run) - 1; feeds != 0; feeds &= feeds - 1) ++line_feeds;
        if (other != 0) return from + run;
        from += 16;
    }
#endif
    for (; from != end && is_white(*from); ++from) {
        if (*from == line_feed) ++line_feeds;
    }
    return from;
}

// The line_start step over what the block holds: white space dropped, a line break for each line
// feed in it (an empty line); where it stops.
const std::uint8_t* drop_line_start(byte_sink& out, const std::uint8_t* at,
                                    const std::uint8_t* end) {
    std::size_t line_feeds = 0;
    at = skip_white(at, end, line_feeds);
    for (; line_feeds > 0; --line_feeds) sink_put(out, line_break);
    return at;
}

// Text-mode line ends, for a cut whose text comes with them unjoined: a CR that a line feed
// follows is dropped, as a text-mode reading drops it, and any other CR is text. Only the
// record_text step needs this: every other step reads a CR as white space, as it reads the line
// feed, and a page break removed in between leaves a character other than a line feed after it.

// Before a block: a CR held back at the end of the last one is text unless the block begins with
// the line feed it belongs to.
void release_held_carriage_return(cut_state& cut, std::span<const std::uint8_t> text) {
    if (!cut.held_carriage_return || text.empty()) return;
    cut.held_carriage_return = false;
    if (text.front() != line_feed) sink_put(*cut.out, carriage_return);
}

// A run of record text, up to a line feed or the block's end (`ends_block`), without the CR of a
// line end: dropped before the line feed, held back at the block's end.
std::span<const std::uint8_t> record_run(cut_state& cut, std::span<const std::uint8_t> run,
                                         bool ends_block) {
    if (!cut.joins_line_ends || run.empty() || run.back() != carriage_return) return run;
    cut.held_carriage_return = ends_block;
    return run.first(run.size() - 1);
}

// Copies the text from `from` up to the first line feed before `end` to `to`; where the line feed
// stands (or `end`). The text goes sixteen bytes at a time where the compiler can compare so
// many at once: a whole sixteen is stored before it is looked at, so `to` must have room for
// as many bytes as lie between `from` and `end`.
const std::uint8_t* copy_to_line_feed(const std::uint8_t* from, const std::uint8_t* end,
                                      std::uint8_t*& to) {
#if defined(__SSE2__)
    while (end - from >= 16) {
        __m128i chunk = load16(from);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk);
        unsigned found = bits_of(chunk, line_feed);
        if (found != 0) {
            auto at = static_cast<std::size_t>(std::countr_zero(found));
            to += at;
            return from + at;
        }
        from += 16;
        to += 16;
    }
#endif
    while (from != end && *from != line_feed) *to++ = *from++;
    return from;
}

// The record_text step and the line ends and line starts within a record, as the steps take
// them, written straight into room of the sink. None of them gives more bytes than it takes (a
// line feed, or a CR LF, becomes one line break; white space at a line's start goes), so the
// text up to `limit` fits a room of `limit - at` bytes. A line that `limit` cuts short is left
// to the steps; the block's `end` ends a line as the steps end it. Where it stops.
const std::uint8_t* copy_record_lines(cut_state& cut, const std::uint8_t* at,
                                      const std::uint8_t* end, const std::uint8_t* limit,
                                      std::uint8_t*& to) {
    for (;;) {
        const std::uint8_t* line = at;
        std::uint8_t* line_to = to;
        at = copy_to_line_feed(at, limit, to);
        if (at == limit && limit != end) {
            to = line_to;
            return line;
        }
        bool dropped_carriage_return =
            cut.joins_line_ends && at != line && to[-1] == carriage_return;
        if (dropped_carriage_return) --to;
        if (at == end) {
            cut.held_carriage_return = dropped_carriage_return;
            return at;
        }
        ++at;
        if (at == end || *at == '-') {
            cut.step = cut_step::line_end;
            return at;
        }
        *to++ = line_break;
        std::size_t line_feeds = 0;
        at = skip_white(at, limit, line_feeds);
        for (; line_feeds > 0; --line_feeds) *to++ = line_break;
        if (at == limit) {
            cut.step = cut_step::line_start;
            return at;
        }
    }
}

// A separator line passed, the character after it reached: the record's NUL, and the next
// window's header when that character can start one.
void end_record(cut_state& cut, int reached) {
    if (starts_window(reached)) {
        sink_write_fixed(*cut.out, separator_and_header);
    } else {
        sink_put(*cut.out, 0);
    }
}

// The first letter or digit of the next record reached (or the end of the text): its label, and
// the counter.
void start_record(cut_state& cut, bool reached) {
    if (reached && cut.flag != no_labels) sink_write_fixed(*cut.out, *cut.later_label);
    counter_add();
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
    for (std::size_t i = 0; i < label_count; ++i) {
        if (layouts[i].tipe != tipe || layouts[i].first_record != first_record) continue;
        std::memcpy(label.data(), label_lines[i].data(), label_length);
    }
    return label;
}

void write_window_header(byte_sink& out) {
    sink_write_run(out, window_header);
}

void write_label(byte_sink& out, int tipe, bool first_record) {
    sink_write_run(out, label_line_of(tipe, first_record));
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

void clean_take(clean_state& clean, std::span<const std::uint8_t> text, byte_sink& out) {
    const std::uint8_t* at = text.data();
    const std::uint8_t* end = at + text.size();
    while (at != end) {
        switch (clean.step) {
        case clean_step::report_text: {
            const std::uint8_t* page_break = find_byte(at, end, form_feed);
            sink_write(out, {at, page_break});
            at = page_break;
            if (at != end) clean.step = clean_step::page_heading;
            break;
        }
        case clean_step::page_heading:
            while (at != end && (is_letter(*at) || is_white(*at))) ++at;
            if (at != end) clean.step = clean_step::page_number;
            break;
        case clean_step::page_number:
            while (at != end && is_digit(*at)) ++at;
            if (at != end) clean.step = clean_step::page_end;
            break;
        case clean_step::page_end:
            while (at != end && is_white(*at)) ++at;
            if (at == end) break;
            // The character reached is written as it is; it cannot start another page break,
            // since a form feed is white space.
            sink_put(out, *at++);
            clean.step = clean_step::report_text;
            break;
        }
    }
}

void clean(byte_source& in, byte_sink& out) {
    clean_state state;
    for (auto text = source_block(in); !text.empty(); text = source_block(in)) {
        clean_take(state, text, out);
    }
}

cut_state cut_into(byte_sink& out, int tipe, int flag) {
    cut_state cut;
    cut.out = &out;
    cut.tipe = tipe;
    cut.flag = flag;
    cut.later_label = &label_line_of(tipe, false);
    return cut;
}

void cut_begin(cut_state& cut) {
    console_write("\n");
    counter_begin(kind_names[cut.tipe]);
    cut.begun = true;
}

void cut_take(cut_state& cut, std::span<const std::uint8_t> text) {
    if (!cut.begun) cut_begin(cut);
    release_held_carriage_return(cut, text);
    byte_sink& out = *cut.out;
    const std::uint8_t* at = text.data();
    const std::uint8_t* end = at + text.size();
    while (at != end) {
        switch (cut.step) {
        case cut_step::record_text: {
            std::span<std::uint8_t> room = sink_room(out, static_cast<std::size_t>(end - at));
            if (!room.empty()) {
                std::uint8_t* to = room.data();
                const std::uint8_t* from = at;
                at = copy_record_lines(cut, at, end, at + room.size(), to);
                sink_advance(out, room, static_cast<std::size_t>(to - room.data()));
                if (at == end) return;
                if (at != from) break;
            }
            const std::uint8_t* line_end = find_byte(at, end, line_feed);
            sink_write_run(out, record_run(cut, {at, line_end}, line_end == end));
            if (line_end == end) return;
            at = line_end + 1;
            // Most line ends lie within a record, with the next line in the same block: the
            // line_end and line_start steps are taken here, without going round the steps.
            if (at == end || *at == '-') {
                cut.step = cut_step::line_end;
                break;
            }
            sink_put(out, line_break);
            at = drop_line_start(out, at, end);
            if (at == end) cut.step = cut_step::line_start;
            break;
        }
        case cut_step::line_end:
            if (*at == '-') {
                cut.step = cut_step::separator;
            } else {
                sink_put(out, line_break);
                cut.step = cut_step::line_start;
            }
            break;
        case cut_step::separator:
            at = skip_separator(at, end);
            if (at == end) return;
            end_record(cut, *at);
            cut.step = cut_step::record_start;
            break;
        case cut_step::record_start:
            while (at != end && !is_letter_or_digit(*at)) ++at;
            if (at == end) return;
            start_record(cut, true);
            cut.step = cut_step::record_text;
            break;
        case cut_step::line_start:
            at = drop_line_start(out, at, end);
            if (at != end) cut.step = cut_step::record_text;
            break;
        }
    }
}

void cut_end(cut_state& cut) {
    if (!cut.begun) return;
    byte_sink& out = *cut.out;
    if (cut.held_carriage_return) sink_put(out, carriage_return);
    cut.held_carriage_return = false;
    switch (cut.step) {
    case cut_step::line_end: sink_put(out, line_break); break;
    case cut_step::separator:
        end_record(cut, end_of_input);
        start_record(cut, false);
        break;
    case cut_step::record_start: start_record(cut, false); break;
    case cut_step::record_text:
    case cut_step::line_start: break;
    }
    if (out.last != 0 && out.last != end_of_input) sink_put(out, 0);
    counter_end();
    cut.step = cut_step::record_text;
    cut.begun = false;
}

void cut(byte_source& in, byte_sink& out, int tipe, int flag) {
    cut_state state = cut_into(out, tipe, flag);
    cut_begin(state);
    for (auto text = source_block(in); !text.empty(); text = source_block(in)) {
        cut_take(state, text);
    }
    cut_end(state);
}

void begin_notes(byte_sink& hold) {
    sink_write(hold, file_start);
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

void convert_notes_text(byte_source& notes, byte_sink& out, int flag) {
    cut_state cut = cut_into(out, kind_notes, flag);
    cut.joins_line_ends = notes.unjoined_line_ends;
    byte_sink hold = sink_of(cut);
    begin_notes(hold);
    copy_notes(notes, hold, flag);
    cut_end(cut);
}

bool convert_report_text(byte_source& in, byte_sink& out, int tipe, int flag) {
    cut_state cut = cut_into(out, tipe, flag);
    cut.joins_line_ends = in.unjoined_line_ends;
    byte_sink hold = sink_of(cut);
    bool adds = copy_report(in, hold, out, tipe, flag);
    cut_end(cut);
    return adds;
}

} // namespace qv::converter
