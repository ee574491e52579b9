// Inputs read once, as a stream, in blocks: a named file or standard input ("-"), whatever it
// is (a regular file, a pipe, a FIFO, a device). No reader takes an input twice or holds more
// of it than the text store's capacity calls for, so memory stays small whatever is given.
#pragma once

#include "notes/note_file.h"
#include "notes/note_text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv::notes {

// The size of the blocks inputs are read in.
inline constexpr std::size_t input_block_bytes = 65536;

struct input_file {
    int fd = -1;
    bool owned = false;     // closed with the input (standard input is not)
    bool regular = false;   // a regular file: its size is known, and it ends
    std::uint64_t size = 0; // of a regular file, when opened
    std::uint64_t read = 0; // bytes read so far
    bool too_long = false;  // more bytes came than a DOS file can hold
    std::string name;       // as given, for messages

    input_file() = default;
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;
    ~input_file();
};

// Opens `path` ("-": standard input) for reading; false with the reason. No DOS file is longer
// than its 32-bit size: a longer regular file is refused unread, naming its size (taken by its
// size less 4 GiB it would pass for another file).
bool open_input(const std::string& path, input_file& in, std::string& error);
// Reads up to `count` bytes, fewer only at the end of the input; -1 on a read error (errno),
// and once a stream has given more than a DOS file can hold.
long read_input_bytes(input_file& in, char* out, std::size_t count);
// Why the last read failed, for messages.
std::string read_failure(const input_file& in);

// UTF-8 input cut into lines at "\n" (a CR before it and a leading byte-order mark dropped), fed
// block by block. A line is kept up to `kept_most` characters; the characters after that are
// only counted, so that one endless line takes no more memory than a short one.
struct line_splitter {
    // A line: its characters (up to kept_most), how many more it had, its number from 1.
    using line_sink = std::function<bool(const std::u32string& line, std::size_t more_characters,
                                         std::size_t line_number)>;

    std::size_t kept_most = SIZE_MAX;
    input_error error; // where the input is not UTF-8, when feed or finish says so

    // False when the input is not UTF-8 or the sink said stop.
    bool feed(std::string_view bytes, const line_sink& sink);
    // Hands on the last line when the input does not end with a newline.
    bool finish(const line_sink& sink);

    std::u32string line_;
    std::size_t more_ = 0;
    std::size_t line_number_ = 1;
    std::string pending_;      // the bytes of a character cut by the end of a block
    std::size_t bom_left_ = 3; // bytes of the start still compared with a byte-order mark
    std::string bom_seen_;
    bool cr_ = false;       // the last byte was a CR
    bool any_byte_ = false; // bytes came after the last newline
};

// Feeds the whole of `input` through `importer` (a text_importer or its kind), then its finish;
// false with the error, also when the notes reach the store's capacity.
template <typename Importer>
bool import_lines(std::string_view input, Importer& importer, input_error& error) {
    line_splitter lines;
    const auto sink = [&importer](const std::u32string& l, std::size_t more, std::size_t n) {
        return importer.line(l, more, n);
    };
    if (!lines.feed(input, sink) || !lines.finish(sink)) {
        if (!lines.error.message.empty()) error = lines.error;
        return false;
    }
    importer.finish();
    if (importer.over) {
        error = {0, 0, too_large_text(importer.data_bytes, true)};
        return false;
    }
    return true;
}

} // namespace qv::notes
