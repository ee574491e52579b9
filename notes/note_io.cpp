/*
 * Turns window-data and PX files into notes and notes back into either file. read_notes_input
 * reads a head just large enough to show window data that do not fit, settles the kind from it,
 * and passes the head to read_window_data or, with the rest of the stream, to read_px_input. Each
 * reader builds window data in a buffer, has check_data mend them and then split_windows copy them
 * into a note_file; that order matters, as the split trusts the window positions. Refusals and
 * repairs come back in the note_reading. px_file builds on window_data_file, so both writers share
 * one record layout.
 */
#include "notes/note_io.h"

#include "formats/px_format.h"
#include "formats/window_data_format.h"
#include "notes/note_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv::notes {

namespace {

// Window data lie in a buffer from offset 1 on, as position 0 is no position to the format's
// walks; the byte before them is not theirs.
constexpr std::uint32_t data_at = 1;

formats::window_range range_of(const std::vector<std::uint8_t>& data) {
    // The end is the index of the final NUL, not one past it: data holding nothing but that NUL
    // have size 2, so begin and end are both 1 and there are no windows. The last value is the
    // limit the store's capacity sets.
    return {data_at, static_cast<std::uint32_t>(data.size() - 1), data_at + default_store_capacity};
}

// The windows of sound window data (separator first, final NUL last) as notes.
void split_windows(std::vector<std::uint8_t>& data, note_file& file) {
    const formats::window_bytes bytes = formats::window_bytes_in(data.data());
    const formats::window_range range = range_of(data);
    // Starting from position 0 gives the first window. A window's text runs up to the position of
    // the next one, or to range.end for the last, so its length is the distance between the two
    // less the bytes before the text. A distance smaller than that would wrap, which is why
    // check_data has to run first.
    for (std::uint32_t p = formats::next_window(bytes, range, 0); p < range.end;) {
        const std::uint32_t next = formats::next_window(bytes, range, p);
        note_window w;
        w.width = data[p + formats::window_width_at];
        w.height = data[p + formats::window_height_at];
        w.flags = data[p + formats::window_flags_at];
        w.text.assign(reinterpret_cast<const char*>(data.data()) + p + formats::window_text_at,
                      next - p - formats::window_text_at);
        file.windows.push_back(std::move(w));
        p = next;
    }
}

// The store check the installer runs after a load and before a save, over data in memory.
void check_data(std::vector<std::uint8_t>& data, note_reading& r) {
    const formats::window_bytes bytes = formats::window_bytes_in(data.data());
    formats::window_range range = range_of(data);
    // The ends are mended first because the header repair walks the windows between them.
    if (formats::mend_window_range(bytes, range))
        r.repairs.emplace_back("the window data's ends were set right");
    const int repaired = formats::repair_windows(bytes, range, nullptr);
    if (repaired != 0)
        r.repairs.push_back(std::to_string(repaired) + " damaged window header" +
                            (repaired == 1 ? "" : "s") +
                            " repaired as 8 x 1, flags 4 (message 194)");
    // Mending may have moved the end. The buffer is cut to match, since split_windows works out
    // its range anew from the buffer's size.
    data.resize(range.end + 1);
}

std::string size_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

} // namespace

file_kind kind_of_content(std::string_view bytes, bool whole) {
    // Tested before the length, as a PX file may be shorter than a window-data header.
    if (bytes.substr(0, 5) == "ARGS:") return file_kind::px;
    if (bytes.size() < formats::window_file_header_bytes) return file_kind::none;
    // Looks at one byte more than the longest name, so a name of full length passes when its NUL
    // follows at once. The length check above keeps the search inside the header.
    const bool name_fits = std::memchr(bytes.data(), 0, formats::settings_name_longest + 1);
    if (bytes.size() == formats::window_file_header_bytes)
        return name_fits ? file_kind::window_data : file_kind::none;
    if (bytes[formats::window_file_header_bytes] != 0) return file_kind::none;
    // With an overlong name the final NUL has to speak for the file, and it can do so only when
    // the bytes are whole; in a part, the last byte is merely where reading stopped.
    return name_fits || (whole && bytes.back() == 0) ? file_kind::window_data : file_kind::none;
}

note_reading read_window_data(std::string_view bytes) {
    note_reading r;
    const auto file_bytes =
        static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    const std::uint32_t count = formats::window_data_bytes(file_bytes);
    if (count == 0) {
        r.refused = true;
        r.refusal = "shorter than the 32-byte header of a window-data file (message 154)";
        return r;
    }
    if (!formats::window_data_fits(count, default_store_capacity)) {
        r.refused = true;
        r.refusal = "its window data take " + size_text(count) + ", " +
                    size_text(count - default_store_capacity + 1) + " more than the " +
                    std::to_string(default_store_capacity - 1) +
                    " the installer loads with the default settings (message 134)";
        return r;
    }

    std::memcpy(r.file.header.data(), bytes.data(), r.file.header.size());
    if (!formats::settings_name_fits(reinterpret_cast<const char*>(r.file.header.data()))) {
        // The installer names the settings TEMP over the name, keeping the bytes after it.
        const std::size_t length = std::strlen(formats::unnamed_settings);
        std::memcpy(r.file.header.data(), formats::unnamed_settings, length);
        r.file.header[length] = 0;
        r.repairs.emplace_back("the settings name has more than 8 characters: TEMP is taken");
    }

    if (file_bytes == formats::window_file_header_bytes)
        r.repairs.emplace_back("the file ends after its header: read as no windows, its final NUL "
                               "added");
    std::vector<std::uint8_t> data(data_at + count, 0);
    // A file that is only a header has nothing to copy; the zeros the buffer was filled with
    // supply its final NUL.
    if (bytes.size() > formats::window_file_header_bytes)
        std::memcpy(data.data() + data_at, bytes.data() + formats::window_file_header_bytes, count);
    const formats::window_bytes access = formats::window_bytes_in(data.data());
    if (formats::mend_data_ends(access, data_at, data_at + count - 1))
        r.repairs.emplace_back("the first or last byte of the window data is not NUL: both set "
                               "to NUL (the installer asks first, message 149)");
    check_data(data, r);
    split_windows(data, r.file);
    return r;
}

note_reading read_px(std::string_view bytes) {
    note_reading r;
    // The settings name does not come from the PX bytes, so the default is set.
    set_settings_name(r.file, default_settings_name);
    // The size of the window data is not known before the conversion, so the buffer takes the
    // whole capacity and is cut to `count` afterwards.
    std::vector<std::uint8_t> data(data_at + default_store_capacity, 0);
    const std::uint32_t count =
        formats::px_read_buffer(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                data.data() + data_at, default_store_capacity);
    if (count == 0) {
        r.refused = true;
        r.refusal = "its notes take more than the " + std::to_string(default_store_capacity - 1) +
                    " bytes of window data the installer loads with the default settings "
                    "(message 134)";
        return r;
    }
    data.resize(data_at + count);
    check_data(data, r);
    split_windows(data, r.file);
    return r;
}

namespace {

note_reading refused(std::string why) {
    note_reading r;
    r.refused = true;
    r.refusal = std::move(why);
    return r;
}

} // namespace

note_reading read_px_input(input_file& in, std::string_view head, bool head_whole) {
    // The notes as key F reads them, into a buffer of the store's capacity; beside it a second
    // reader without a limit only counts, for the refusal of notes too large.
    std::vector<std::uint8_t> data(data_at + default_store_capacity, 0);
    // The reader hands over offsets from 0; the context pointer already includes data_at, so they
    // land behind the unused first byte.
    const formats::px_sink store_sink{data.data() + data_at,
                                      [](void* context, std::uint32_t at, std::uint8_t b) {
                                          static_cast<std::uint8_t*>(context)[at] = b;
                                      }};
    const formats::px_sink count_sink{nullptr, [](void*, std::uint32_t, std::uint8_t) {}};
    formats::px_reader reader = formats::px_reader_start(default_store_capacity);
    formats::px_reader counter = formats::px_reader_start(UINT32_MAX);
    bool fits = true;
    bool counted = true;
    std::vector<char> block(input_block_bytes);
    bool at_end = head_whole;
    // The first pass takes the bytes read before, later passes a block each. The end is tested
    // after the bytes are used, so a short last block still counts.
    for (std::string_view bytes = head;;) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (fits) fits = formats::px_read_bytes(reader, b, bytes.size(), store_sink);
        formats::px_read_bytes(counter, b, bytes.size(), count_sink);
        if (at_end) break;
        // A regular file goes on to its end for the counter's sake, even though the store's reader
        // has stopped taking bytes.
        if (!fits && !in.regular) {
            counted = false; // an input that may not end: refused at once
            break;
        }
        const long n = read_input_bytes(in, block.data(), block.size());
        if (n < 0) return refused(read_failure(in));
        bytes = std::string_view(block.data(), static_cast<std::size_t>(n));
        // A short block is the last one. When the input ends exactly with a full block, the next
        // read gives 0 bytes and one empty pass ends the loop.
        at_end = static_cast<std::size_t>(n) < block.size();
    }
    if (!fits) {
        // A total of 0 means the size is not known, and too_large_text then says "more than"
        // without a number.
        const std::uint32_t total = counted ? formats::px_read_end(counter, count_sink) : 0;
        return refused(too_large_text(total, total != 0) + " (message 134)");
    }
    const std::uint32_t count = formats::px_read_end(reader, store_sink);
    note_reading r;
    set_settings_name(r.file, default_settings_name);
    data.resize(data_at + count);
    check_data(data, r);
    split_windows(data, r.file);
    return r;
}

note_reading read_notes(file_kind kind, std::string_view bytes) {
    // Any kind but px is read as window data, none included; the content is not examined here.
    return kind == file_kind::px ? read_px(bytes) : read_window_data(bytes);
}

note_reading read_notes_input(input_file& in, file_kind kind) {
    // The largest window-data file loads with a byte to spare: one more shows it too large.
    std::string head(formats::window_file_header_bytes + default_store_capacity, '\0');
    const long n = read_input_bytes(in, head.data(), head.size());
    if (n < 0) return refused(read_failure(in));
    // Data of capacity - 1 bytes, the most that load, leave the buffer one byte short of full. A
    // full buffer thus means window data that are too large, or a PX file with perhaps more to
    // come.
    const bool whole = static_cast<std::size_t>(n) < head.size();
    head.resize(static_cast<std::size_t>(n));
    // A kind the caller gave is taken as it is, so a PX file without its ARGS: line can still be
    // read.
    if (kind == file_kind::none) kind = kind_of_content(head, whole);
    if (kind == file_kind::none)
        return refused(
            head.size() < formats::window_file_header_bytes
                ? "not a window-data file nor a PX file (shorter than the 32-byte header of a "
                  "window-data file)"
                : "not a window-data file nor a PX file (--from px reads a PX file that does not "
                  "begin with its ARGS: line)");
    if (kind == file_kind::px) {
        note_reading r = read_px_input(in, head, whole);
        r.kind = file_kind::px;
        return r;
    }
    if (!whole) {
        const std::string most = std::to_string(default_store_capacity - 1);
        // Only a regular file has a size to name without reading on: one of 32 bytes plus the
        // capacity is reported as 1 byte too large. Other inputs get the wording without a number.
        if (in.regular && in.size > formats::window_file_header_bytes)
            return refused("its window data take " +
                           size_text(in.size - formats::window_file_header_bytes) + ", " +
                           size_text(in.size - formats::window_file_header_bytes -
                                     (default_store_capacity - 1)) +
                           " more than the " + most +
                           " the installer loads with the default settings (message 134)");
        return refused("its window data take more than the " + most +
                       " bytes the installer loads with the default settings (message 134)");
    }
    note_reading r = read_window_data(head);
    r.kind = file_kind::window_data;
    return r;
}

std::string window_data_file(const note_file& file) {
    // All 32 header bytes are written, so what follows the settings name's NUL is kept too.
    std::string out(reinterpret_cast<const char*>(file.header.data()), file.header.size());
    out.reserve(out.size() + window_data_length(file));
    for (const note_window& w : file.windows) {
        formats::append_window_record(out, w.width, w.height, w.flags, w.text);
    }
    // Written even when there are no windows, so the shortest file is the header and this NUL.
    out += '\0';
    return out;
}

std::string px_file(const note_file& file) {
    std::string out(formats::px_front_bytes, '\0');
    // The string is made as long as the front can get, then cut to the length the formatter
    // returns.
    out.resize(formats::px_format_front(reinterpret_cast<std::uint8_t*>(out.data())));
    // The note formatter reads window records, so the window data are built first and their header
    // is skipped. `data` must live as long as `record`, which points into it.
    const std::string data = window_data_file(file).substr(formats::window_file_header_bytes);
    const auto* record = reinterpret_cast<const std::uint8_t*>(data.data());
    for (const note_window& w : file.windows) {
        const std::size_t at = out.size();
        // Room for the longest form of this note is added first and the unused part cut off after
        // formatting. out.data() has to be fetched after this resize, which may move the string.
        out.resize(at + formats::px_note_bytes_most(w.text.size()));
        out.resize(
            at + formats::px_format_note(record, reinterpret_cast<std::uint8_t*>(out.data()) + at));
        // The records lie in the order of file.windows, so stepping over this header and text
        // reaches the next window's record.
        record += formats::window_header_bytes + w.text.size();
    }
    return out;
}

std::string too_large_for_store(const note_file& file) {
    const std::size_t n = window_data_length(file);
    // An empty string means the notes fit; a length equal to the capacity is already refused, as 1
    // byte too many.
    if (n < default_store_capacity) return {};
    return too_large_text(n, true);
}

} // namespace qv::notes
