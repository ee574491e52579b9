// PX files, the note files of the maker's older note program: a fixed front (the argument line,
// 80 header numbers, the strings section, "NOTES:" and GS), then one note per window, each a line
// of three numbers (width, height, flags), the text, and GS with a line end.
//
// The reader is a state machine fed the file block by block; it makes window data (a separator,
// header and text per note, then one final NUL) and hands every byte to a sink. The writer formats
// the front and each piece of a note into caller buffers. Neither allocates, so that the installer
// (paged store, no allocation) and the host tools share them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::formats {

inline constexpr std::uint8_t px_group_separator = 29; // GS: ends the front and every note
inline constexpr std::uint8_t px_cr = 13;
inline constexpr std::uint8_t px_lf = 10;
inline constexpr std::uint8_t px_blank = 32;

// What a note's header line gives when it has no number (or a number whose low byte is 0).
inline constexpr std::uint8_t px_default_width = 38;
inline constexpr std::uint8_t px_default_height = 10;
inline constexpr std::uint8_t px_default_flags = 4;

// The 80 numbers of the front, ten to a line; written, never read back.
inline constexpr std::size_t px_header_count = 80;
inline constexpr std::size_t px_header_per_line = 10;
inline constexpr std::array<std::uint16_t, px_header_count> px_header_numbers{
    1, 28, 176, 18,  10, 1, 101, 0,   2, 5, 2,  0,  66,   0,   2, 1,  1, 1, 254, 46,
    1, 3,  5,   1,   2,  3, 3,   20,  5, 0, 25, 1,  2,    1,   0, 27, 7, 7, 15,  15,
    7, 7,  7,   120, 7,  7, 15,  120, 1, 1, 1,  1,  1,    1,   1, 1,  1, 1, 1,   1,
    1, 1,  1,   1,   1,  1, 1,   0,   1, 1, 16, 32, 7181, 250, 1, 2,  1, 8, 16,  32};

// ---- Numbers of a note's header line

// One header number being read: its value so far and whether a digit came.
struct px_number {
    std::uint16_t value = 0;
    bool has_digits = false;
};

// What a byte did to a number being read.
enum class px_number_step : std::uint8_t {
    skipped, // CR, LF or blank before the first digit
    digit,   // a digit, taken into the value (16 bits: longer runs wrap)
    ended,   // the first non-digit after digits: the number is complete, the byte not used
    none,    // a non-digit (tab, letter) before any digit: no number, the byte not used
};

// Feeds one byte to a number being read and says what it did.
px_number_step px_number_byte(px_number& number, std::uint8_t b);
// The header byte a number gives: its low byte, or `fallback` when that is 0 (a NUL there would
// end the window).
std::uint8_t px_header_byte(std::uint16_t number, std::uint8_t fallback);

// ---- Reading

// Where the reader's window data go: byte b at offset `at` from the start of the data; and, when
// `put_run` is given, a run of `count` text bytes at `at` ... at + count - 1 in one call, taken
// as `put` would take them one by one.
struct px_sink {
    void* context = nullptr;
    void (*put)(void* context, std::uint32_t at, std::uint8_t b) = nullptr;
    void (*put_run)(void* context, std::uint32_t at, const std::uint8_t* bytes,
                    std::uint32_t count) = nullptr;
};

enum class px_phase : std::uint8_t {
    front,       // before the first GS: dropped
    numbers,     // the three numbers of a note's header line
    header_rest, // what the numbers left of the header line, up to its line end
    header_cr,   // after the CR that ended the header line: an LF there belongs to it
    text,        // the note's text
    text_cr,     // after a CR in the text: an LF there belongs to it
    too_large,   // the notes overran the capacity; the rest is ignored
};

// The reader's whole state; plain data, copied or reset freely.
struct px_reader {
    std::uint32_t last_end = 0; // the highest offset the final NUL may take
    std::uint32_t at = 0;       // offset of the next byte: the separator while numbers are read
    px_phase phase = px_phase::front;
    std::uint8_t number_index = 0; // 0 width, 1 height, 2 flags
    px_number number{};
    std::array<std::uint16_t, 3> numbers{px_default_width, px_default_height, px_default_flags};
};

// A reader at the start of a PX file whose window data (final NUL included) must stay below
// `capacity` bytes, as a window-data load requires.
px_reader px_reader_start(std::uint32_t capacity);
// Reads the next `count` bytes of the file, putting window data to the sink; false once the
// notes overran the capacity (the bytes after that are ignored).
bool px_read_bytes(px_reader& reader, const std::uint8_t* bytes, std::size_t count,
                   const px_sink& sink);
// Ends the file: puts the final NUL and gives the length of the window data with it, or 0 when
// the notes overran the capacity (nothing more put).
std::uint32_t px_read_end(px_reader& reader, const px_sink& sink);
// Reads a whole PX file held in memory into `out` (at least `capacity` bytes); the length of
// the window data made, or 0 when they would not stay below `capacity`.
std::uint32_t px_read_buffer(const std::uint8_t* file, std::size_t size, std::uint8_t* out,
                             std::uint32_t capacity);

// ---- Writing (every line end CR LF)

// Length of the fixed front, "ARGS: 80" up to "NOTES:", GS and its line end.
inline constexpr std::size_t px_front_bytes = 270;
// Most bytes of a note's header line: "255 255 255" and CR LF.
inline constexpr std::size_t px_note_header_most = 13;
// Most bytes one text byte of a window becomes.
inline constexpr std::size_t px_text_byte_most = 2;
// Bytes that end a note: GS, CR, LF.
inline constexpr std::size_t px_note_end_bytes = 3;

// Puts the fixed front into out (px_front_bytes); gives its length.
std::size_t px_format_front(std::uint8_t* out);
// Puts a value 0-255 in decimal without leading zeros (1 to 3 bytes); gives the length.
std::size_t px_format_decimal(std::uint8_t value, std::uint8_t* out);
// Puts a note's header line, "width height flags" and CR LF; gives the length.
std::size_t px_format_note_header(std::uint8_t width, std::uint8_t height, std::uint8_t flags,
                                  std::uint8_t* out);
// Puts what a window text byte (not NUL) becomes: the line break CR LF, the escape opener 2
// nothing (its letter stays as plain text), any other byte itself; gives the length (0-2).
std::size_t px_format_text_byte(std::uint8_t b, std::uint8_t* out);
// Puts GS and CR LF, the end of a note; gives the length.
std::size_t px_format_note_end(std::uint8_t* out);
// Most bytes px_format_note can make of a window whose text has `text_bytes` bytes.
constexpr std::size_t px_note_bytes_most(std::size_t text_bytes) {
    return px_note_header_most + px_text_byte_most * text_bytes + px_note_end_bytes;
}
// Puts the note of the window record at `record` (separator, header, text up to its NUL) into
// out (px_note_bytes_most of its text); gives the length.
std::size_t px_format_note(const std::uint8_t* record, std::uint8_t* out);

} // namespace qv::formats
