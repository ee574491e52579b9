#include "formats/px_format.h"

#include "formats/window_data_format.h"

#include <algorithm>
#include <cstring>

namespace qv::formats {

namespace {

bool is_digit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

// Checks no limit itself; the callers compare `at` with last_end around it.
void put(px_reader& reader, const px_sink& sink, std::uint8_t b) {
    sink.put(sink.context, reader.at++, b);
}

// Nothing goes out yet: `at` stays on the separator's place until the numbers are read, so a note
// cut off here leaves no trace. The defaults are set first because a missing number writes nothing
// over them.
void start_note(px_reader& reader) {
    reader.phase = px_phase::numbers;
    reader.number_index = 0;
    reader.number = px_number{};
    reader.numbers = {px_default_width, px_default_height, px_default_flags};
}

// The three numbers are read: the note's separator and header go out, if they fit.
void end_numbers(px_reader& reader, const px_sink& sink) {
    if (reader.at + window_header_bytes > reader.last_end) {
        reader.phase = px_phase::too_large;
        return;
    }
    // This 0 also ends the text of the note before, for which GS puts no byte.
    put(reader, sink, 0);
    put(reader, sink, px_header_byte(reader.numbers[0], px_default_width));
    put(reader, sink, px_header_byte(reader.numbers[1], px_default_height));
    put(reader, sink, px_header_byte(reader.numbers[2], px_default_flags));
    reader.phase = px_phase::header_rest;
}

// A text byte goes out; the text may reach last_end - 1, where the final NUL still fits.
void put_text(px_reader& reader, const px_sink& sink, std::uint8_t b) {
    put(reader, sink, b);
    // With last_end 98, a byte put at 97 leaves `at` at 98 for the NUL; one put at 98 is already
    // too much, though the sink has received it.
    if (reader.at > reader.last_end) reader.phase = px_phase::too_large;
}

// One byte in the current phase; false when the byte is to be seen again in the phase it left
// the reader in (the put-back of a byte that ends a number or follows a CR).
bool take(px_reader& reader, std::uint8_t b, const px_sink& sink) {
    // Each false return has moved number_index or the phase on, so a byte seen again cannot loop
    // forever. In "40 12x" the blank ends the width and is then skipped; x ends the height, then
    // the absent flags number, so 40, 12 and the default 4 go out, and x is dropped in
    // header_rest.
    switch (reader.phase) {
    case px_phase::front:
        if (b == px_group_separator) start_note(reader);
        return true;
    case px_phase::numbers:
        switch (px_number_byte(reader.number, b)) {
        case px_number_step::skipped: return true;
        case px_number_step::digit:
            reader.numbers[reader.number_index] = reader.number.value;
            return true;
        case px_number_step::ended:
        case px_number_step::none:
            // A tab or a letter ends every number left and is finally dropped with the rest
            // of the header line.
            reader.number = px_number{};
            if (++reader.number_index == 3) end_numbers(reader, sink);
            return false;
        }
        return true;
    case px_phase::header_rest:
        // LF alone ends a line as CR LF does.
        if (b == px_cr) reader.phase = px_phase::header_cr;
        if (b == px_lf) reader.phase = px_phase::text;
        return true;
    case px_phase::header_cr: reader.phase = px_phase::text; return b == px_lf;
    case px_phase::text:
        if (b == px_group_separator)
            start_note(reader);
        else if (b == px_cr) {
            put_text(reader, sink, text_line_break);
            // put_text may just have set too_large, which must not be overwritten.
            if (reader.phase == px_phase::text) reader.phase = px_phase::text_cr;
        } else if (b == px_lf)
            put_text(reader, sink, text_line_break);
        else if (b != 0)
            put_text(reader, sink, b);
        return true;
    // CR LF thus gives one line break and CR CR two, as the second CR is seen again as text.
    case px_phase::text_cr: reader.phase = px_phase::text; return b == px_lf;
    case px_phase::too_large: return true;
    }
    return true;
}

// The bytes of note text that go out as they stand: all but GS, CR, LF and NUL.
constexpr std::array<bool, 256> plain_text_bytes = [] {
    std::array<bool, 256> plain{};
    plain.fill(true);
    for (std::uint8_t b : {px_group_separator, px_cr, px_lf, std::uint8_t{0}}) plain[b] = false;
    return plain;
}();

bool plain_text_byte(std::uint8_t b) {
    return plain_text_bytes[b];
}

// In the text phase: the run of plain text bytes from bytes[i] on goes out at once, cut where
// the text reaches last_end, as put_text would cut it byte by byte; the bytes taken.
std::size_t take_text_run(px_reader& reader, const std::uint8_t* bytes, std::size_t i,
                          std::size_t count, const px_sink& sink) {
    const std::uint8_t* const from = bytes + i;
    const std::uint8_t* stop = from;
    while (stop != bytes + count && plain_text_byte(*stop)) ++stop;
    auto run = static_cast<std::size_t>(stop - from);
    // Each byte goes out while at <= last_end before it, the first one always.
    const std::uint64_t room =
        reader.at <= reader.last_end ? std::uint64_t{reader.last_end} - reader.at + 1 : 1;
    run = static_cast<std::size_t>(std::min<std::uint64_t>(run, room));
    if (sink.put_run != nullptr) {
        sink.put_run(sink.context, reader.at, from, static_cast<std::uint32_t>(run));
        reader.at += static_cast<std::uint32_t>(run);
    } else {
        for (std::size_t k = 0; k < run; ++k) put(reader, sink, from[k]);
    }
    if (reader.at > reader.last_end) reader.phase = px_phase::too_large;
    return run;
}

std::size_t put_text(std::uint8_t* out, const char* text) {
    std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return n;
}

std::size_t put_line_end(std::uint8_t* out) {
    out[0] = px_cr;
    out[1] = px_lf;
    return 2;
}

// Needs only the start of the buffer, as every byte comes with its offset.
struct buffer_sink {
    std::uint8_t* out;
};

void put_in_buffer(void* context, std::uint32_t at, std::uint8_t b) {
    static_cast<buffer_sink*>(context)->out[at] = b;
}

void put_run_in_buffer(void* context, std::uint32_t at, const std::uint8_t* bytes,
                       std::uint32_t count) {
    std::memcpy(static_cast<buffer_sink*>(context)->out + at, bytes, count);
}

} // namespace

// has_digits is tested before the blanks, so the same blank is skipped ahead of a number but ends
// one. The CR LF after a GS is skipped this way too. "65576" wraps to 40.
px_number_step px_number_byte(px_number& number, std::uint8_t b) {
    if (is_digit(b)) {
        number.value = static_cast<std::uint16_t>(number.value * 10 + (b - '0'));
        number.has_digits = true;
        return px_number_step::digit;
    }
    if (number.has_digits) return px_number_step::ended;
    if (b == px_cr || b == px_lf || b == px_blank) return px_number_step::skipped;
    return px_number_step::none;
}

// 300 gives 44; 256 gives the fallback.
std::uint8_t px_header_byte(std::uint16_t number, std::uint8_t fallback) {
    auto low = static_cast<std::uint8_t>(number & 0xFF);
    return low != 0 ? low : fallback;
}

px_reader px_reader_start(std::uint32_t capacity) {
    px_reader reader{};
    // A capacity of 100 gives 98: a NUL there makes 99 bytes, still below the capacity. Under 2
    // the unsigned subtraction would wrap to a huge limit.
    reader.last_end = capacity >= 2 ? capacity - 2 : 0;
    return reader;
}

bool px_read_bytes(px_reader& reader, const std::uint8_t* bytes, std::size_t count,
                   const px_sink& sink) {
    for (std::size_t i = 0; i < count && reader.phase != px_phase::too_large;) {
        if (reader.phase == px_phase::text && plain_text_byte(bytes[i]))
            i += take_text_run(reader, bytes, i, count, sink);
        else if (take(reader, bytes[i], sink))
            ++i;
    }
    return reader.phase != px_phase::too_large;
}

// Call it once, after the last block, since it advances `at` past the NUL. A file with only the
// front gives length 1.
std::uint32_t px_read_end(px_reader& reader, const px_sink& sink) {
    if (reader.phase == px_phase::too_large) return 0;
    // The end of the file inside a note's numbers drops that note: its separator's place takes
    // the final NUL, as it does after a note's text.
    put(reader, sink, 0);
    return reader.at;
}

std::uint32_t px_read_buffer(const std::uint8_t* file, std::size_t size, std::uint8_t* out,
                             std::uint32_t capacity) {
    buffer_sink target{out};
    const px_sink sink{&target, put_in_buffer, put_run_in_buffer};
    px_reader reader = px_reader_start(capacity);
    px_read_bytes(reader, file, size, sink);
    return px_read_end(reader, sink);
}

std::size_t px_format_front(std::uint8_t* out) {
    std::size_t n = put_text(out, "ARGS: 80");
    n += put_line_end(out + n);
    for (std::size_t i = 0; i < px_header_count; ++i) {
        const std::uint16_t value = px_header_numbers[i];
        // Up to five digits: 7181 is among them.
        char digits[6];
        std::size_t d = 0;
        std::uint16_t rest = value;
        // Digits come out lowest first, 176 as 6, 7, 1, and are copied in reverse; the do loop
        // gives 0 its one digit.
        do {
            digits[d++] = static_cast<char>('0' + rest % 10);
            rest = static_cast<std::uint16_t>(rest / 10);
        } while (rest != 0);
        while (d != 0) out[n++] = static_cast<std::uint8_t>(digits[--d]);
        out[n++] = px_blank;
        if ((i + 1) % px_header_per_line == 0) n += put_line_end(out + n);
    }
    // The last row has already ended its line, so this makes an empty one.
    n += put_line_end(out + n);
    n += put_text(out + n, "STRINGS:");
    for (const char* line : {"-", "-", "-", "-", "-", "-", "q", "-", "-", "-", "-"}) {
        n += put_line_end(out + n);
        n += put_text(out + n, line);
    }
    n += put_line_end(out + n);
    n += put_text(out + n, "NOTES:");
    // The reader drops everything up to the first GS, so none may stand earlier in the front.
    out[n++] = px_group_separator;
    n += put_line_end(out + n);
    return n;
}

std::size_t px_format_decimal(std::uint8_t value, std::uint8_t* out) {
    const int hundreds = value / 100;
    const int tens = value / 10 % 10;
    std::size_t n = 0;
    if (hundreds != 0) out[n++] = static_cast<std::uint8_t>('0' + hundreds);
    // The tens digit is also written when it is 0 behind a hundreds digit: 105 must not become
    // "15".
    if (hundreds != 0 || tens != 0) out[n++] = static_cast<std::uint8_t>('0' + tens);
    out[n++] = static_cast<std::uint8_t>('0' + value % 10);
    return n;
}

std::size_t px_format_note_header(std::uint8_t width, std::uint8_t height, std::uint8_t flags,
                                  std::uint8_t* out) {
    std::size_t n = px_format_decimal(width, out);
    out[n++] = px_blank;
    n += px_format_decimal(height, out + n);
    out[n++] = px_blank;
    n += px_format_decimal(flags, out + n);
    return n + put_line_end(out + n);
}

std::size_t px_format_text_byte(std::uint8_t b, std::uint8_t* out) {
    if (b == text_line_break) return put_line_end(out);
    // The older program knows no attributes.
    if (b == text_attribute_escape) return 0;
    out[0] = b;
    return 1;
}

std::size_t px_format_note_end(std::uint8_t* out) {
    out[0] = px_group_separator;
    return 1 + put_line_end(out + 1);
}

// The text must end in text_end, the loop's only stop. Width 38, height 10, flags 4 and text "AB"
// make 9 + 2 + 3 = 14 bytes.
std::size_t px_format_note(const std::uint8_t* record, std::uint8_t* out) {
    std::size_t n = px_format_note_header(record[window_width_at], record[window_height_at],
                                          record[window_flags_at], out);
    for (const std::uint8_t* b = record + window_text_at; *b != text_end; ++b)
        n += px_format_text_byte(*b, out + n);
    return n + px_format_note_end(out + n);
}

} // namespace qv::formats
