/*
 * Turns the bytes of a window-data or PX file into notes, and notes back into either form. Both
 * readers bring their input into one shape, window data in a buffer after one spare byte, which
 * check_data mends and split_windows then cuts into notes. That order matters, as the cutting
 * relies on sound headers and ends. Input too large for the store is refused as a whole, while
 * smaller damage is repaired and listed in the reading. On the way out the PX form is made from
 * the window-data form.
 */
#include "notes/note_io.h"

#include "formats/px_format.h"
#include "formats/window_data_format.h"

#include <algorithm>
#include <cstring>

namespace qv::notes {

namespace {

// Only the name is folded to upper case, so `ext` must be given in capitals: ".PX" also matches
// "note.px".
bool ends_with_case(std::string_view name, std::string_view ext) {
    if (name.size() < ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = name[name.size() - ext.size() + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != ext[i]) return false;
    }
    return true;
}

// Window data lie in a buffer from offset 1 on, as position 0 is no position to the format's
// walks; the byte before them is not theirs.
constexpr std::uint32_t data_at = 1;

// The end is the offset of the last byte, the final NUL, and is taken from the buffer's size: 10
// bytes of window data make a buffer of 11 and an end of 10. The buffer must therefore be cut to
// its content before this is called.
formats::window_range range_of(const std::vector<std::uint8_t>& data) {
    return {data_at, static_cast<std::uint32_t>(data.size() - 1), data_at + default_store_capacity};
}

// The windows of sound window data (separator first, final NUL last) as notes.
void split_windows(std::vector<std::uint8_t>& data, note_file& file) {
    const formats::window_bytes bytes = formats::window_bytes_in(data.data());
    const formats::window_range range = range_of(data);
    for (std::uint32_t p = formats::next_window(bytes, range, 0); p < range.end;) {
        const std::uint32_t next = formats::next_window(bytes, range, p);
        note_window w;
        w.width = data[p + formats::window_width_at];
        w.height = data[p + formats::window_height_at];
        w.flags = data[p + formats::window_flags_at];
        // The text's length is not stored; it is what lies between this window's header and the
        // next window, or the final NUL after the last one.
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
    // The ends come first, because the repair of the headers works within the range they give.
    if (formats::mend_window_range(bytes, range))
        r.repairs.emplace_back("the window data's ends were set right");
    const int repaired = formats::repair_windows(bytes, range, nullptr);
    if (repaired != 0)
        r.repairs.push_back(std::to_string(repaired) + " damaged window header" +
                            (repaired == 1 ? "" : "s") +
                            " repaired as 8 x 1, flags 4 (message 194)");
    // Mending may have moved the end, and split_windows takes it from the buffer's size again.
    data.resize(range.end + 1);
}

std::string size_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

} // namespace

// The extension decides when it is a known one. The content is looked at only for other names, and
// whatever does not begin with "ARGS:" counts as window data.
file_kind kind_of(std::string_view name, std::string_view bytes) {
    if (ends_with_case(name, ".PX")) return file_kind::px;
    if (ends_with_case(name, ".WD")) return file_kind::window_data;
    return bytes.substr(0, 5) == "ARGS:" ? file_kind::px : file_kind::window_data;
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
    // The zero fill matters for a file that is all header: nothing is copied, and the final NUL is
    // the one already here.
    std::vector<std::uint8_t> data(data_at + count, 0);
    if (bytes.size() > formats::window_file_header_bytes)
        std::memcpy(data.data() + data_at, bytes.data() + formats::window_file_header_bytes, count);
    const formats::window_bytes access = formats::window_bytes_in(data.data());
    if (formats::mend_data_ends(access, data_at, data_at + count - 1))
        r.repairs.emplace_back("the first or last byte of the window data is not NUL: both set "
                               "to NUL (the installer asks first, message 149)");
    // Runs after both end bytes are NUL, so its walk over the windows starts and stops on them.
    check_data(data, r);
    split_windows(data, r.file);
    return r;
}

note_reading read_px(std::string_view bytes) {
    note_reading r;
    set_settings_name(r.file, default_settings_name);
    // The size of the notes as window data is not known beforehand, so the buffer has room for the
    // largest that could be taken and is cut to `count` afterwards.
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

note_reading read_notes(file_kind kind, std::string_view bytes) {
    return kind == file_kind::px ? read_px(bytes) : read_window_data(bytes);
}

// The texts go in as they are, without a check of the size; too_large_for_store answers that
// question separately.
std::string window_data_file(const note_file& file) {
    std::string out(reinterpret_cast<const char*>(file.header.data()), file.header.size());
    out.reserve(out.size() + window_data_length(file));
    for (const note_window& w : file.windows) {
        formats::append_window_record(out, w.width, w.height, w.flags, w.text);
    }
    out += '\0';
    return out;
}

std::string px_file(const note_file& file) {
    // Made as long as the front can get, then cut to the length the formatter returns.
    std::string out(formats::px_front_bytes, '\0');
    out.resize(formats::px_format_front(reinterpret_cast<std::uint8_t*>(out.data())));
    // The file header is left off, so the settings name does not reach the PX form. The string
    // must outlive the loop, since `record` points into it.
    const std::string data = window_data_file(file).substr(formats::window_file_header_bytes);
    const auto* record = reinterpret_cast<const std::uint8_t*>(data.data());
    for (const note_window& w : file.windows) {
        const std::size_t at = out.size();
        // Grows by the most this note can need, lets it be formatted in place, then gives back the
        // rest. out.data() is asked for after the growth, as resizing may move the string.
        out.resize(at + formats::px_note_bytes_most(w.text.size()));
        out.resize(
            at + formats::px_format_note(record, reinterpret_cast<std::uint8_t*>(out.data()) + at));
        // Must step exactly as far as the record written for this window, its header and its text;
        // otherwise the following notes would be read from the wrong place.
        record += formats::window_header_bytes + w.text.size();
    }
    return out;
}

// An empty result means that the notes fit; otherwise it is the reason to show, with the excess
// counted as in read_window_data.
std::string too_large_for_store(const note_file& file) {
    const std::size_t n = window_data_length(file);
    if (n < default_store_capacity) return {};
    return "its window data would take " + size_text(n) + ", " +
           size_text(n - default_store_capacity + 1) + " more than the " +
           std::to_string(default_store_capacity - 1) +
           " the installer loads with the default settings";
}

} // namespace qv::notes
