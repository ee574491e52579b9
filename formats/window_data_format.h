// The window-data file (.WD): a 32-byte header holding the settings name, the windows back to
// back, and a final NUL. A window is a separator NUL, the bytes width, height and flags (none of
// them 0), then its text, which holds no NUL.
//
// The rules of loading such a file and of repairing damaged window data live here once, as
// functions over positions reached through a byte accessor, so that the installer's paged store
// and a host tool's memory buffer are mended alike and nothing allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::formats {

inline constexpr std::size_t window_file_header_bytes = 32; // the settings name, NUL-padded
inline constexpr std::size_t window_header_bytes = 4;       // separator, width, height, flags
// The header's settings name: at most 8 characters, then its NUL.
inline constexpr std::size_t settings_name_longest = 8;
// The header and the final NUL: a file without windows.
inline constexpr std::size_t window_file_smallest = window_file_header_bytes + 1;
// The installer's text store holds window data below this many bytes (less only when memory is
// short): the largest file it loads has header + store_capacity - 1 bytes.
inline constexpr std::uint32_t store_capacity = 71680;

// Bytes of a window record after its separator; the text follows them.
inline constexpr std::size_t window_width_at = 1;
inline constexpr std::size_t window_height_at = 2;
inline constexpr std::size_t window_flags_at = 3;
inline constexpr std::size_t window_text_at = window_header_bytes;

// Text codes of windows and messages; 3-255 are characters of code page 437.
inline constexpr std::uint8_t text_end = 0;
inline constexpr std::uint8_t text_line_break = 1;
inline constexpr std::uint8_t text_attribute_escape = 2; // followed by a letter

// The settings name of the window-data files that the installer's tasks, the converter and the
// host tools write: their local settings file is NORM.LA.
inline constexpr char default_settings_name[] = "NORM";

// The header of a window-data file whose settings field holds `name` (31 bytes at most), the
// rest NULs.
constexpr std::array<std::uint8_t, window_file_header_bytes>
window_file_header(std::string_view name) {
    std::array<std::uint8_t, window_file_header_bytes> header{};
    for (std::size_t i = 0; i < name.size() && i + 1 < header.size(); ++i)
        header[i] = static_cast<std::uint8_t>(name[i]);
    return header;
}

// The first bytes of a window record: its separator, then width, height and flags.
constexpr std::array<std::uint8_t, window_header_bytes>
window_record_start(std::uint8_t width, std::uint8_t height, std::uint8_t flags) {
    return {text_end, width, height, flags};
}

// Puts one window record (separator, width, height and flags, then the text) after the bytes
// of a file that a host tool builds in memory.
inline void append_window_record(std::string& file, std::uint8_t width, std::uint8_t height,
                                 std::uint8_t flags, std::string_view text) {
    file += static_cast<char>(text_end);
    file += static_cast<char>(width);
    file += static_cast<char>(height);
    file += static_cast<char>(flags);
    file += text;
}

// The settings name a file with a bad header gets, and the store's name when it holds no file.
inline constexpr const char* unnamed_settings = "TEMP";

// The header a repaired window gets, and the flags of a window made from nothing.
inline constexpr std::uint8_t repair_width = 8;
inline constexpr std::uint8_t repair_height = 1;
inline constexpr std::uint8_t new_window_flags = 4;
// What a repair puts over the NULs that follow a repaired window's header.
inline constexpr std::uint8_t repair_fill = '!';

// Byte access to window data by position: the installer's store positions or offsets into a
// buffer.
struct window_bytes {
    void* context = nullptr;
    std::uint8_t (*get)(void* context, std::uint32_t p) = nullptr;
    void (*put)(void* context, std::uint32_t p, std::uint8_t b) = nullptr;
    // The first position from p up, below end, holding a NUL (end when none), as `get` would
    // find it byte by byte; may be null, and then `get` is asked.
    std::uint32_t (*find_nul)(void* context, std::uint32_t p, std::uint32_t end) = nullptr;
};

// Where window data lie: the first separator, the final NUL, and the last usable position.
struct window_range {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t limit = 0;
};

// A repair of one damaged window by the caller (the installer reloads the window as it mends
// it); it may move range.end and must leave a valid header at the window it repairs.
struct window_repairer {
    void* context = nullptr;
    void (*repair)(void* context, window_range& range, std::uint32_t p) = nullptr;
};

// Access to a buffer in memory, positions being offsets into it.
window_bytes window_bytes_in(std::uint8_t* data);

// True when a NUL ends the settings name within 8 characters; no more than 9 bytes are read.
bool settings_name_fits(const char* name);
// True when window data of `count` bytes (final NUL included) fit a store of `capacity` bytes:
// they must stay below it.
bool window_data_fits(std::uint32_t count, std::uint32_t capacity);
// The window data a file of `file_bytes` bytes holds: the bytes after the header, and for a file
// of its header alone the single NUL of an empty store; 0 for a file shorter than its header.
std::uint32_t window_data_bytes(std::uint32_t file_bytes);

// True when the four bytes at p are a window header: a NUL, then three nonzero bytes.
bool window_header_valid(const window_bytes& bytes, std::uint32_t p);
// Puts a NUL at p; true when another byte was there.
bool mend_nul(const window_bytes& bytes, std::uint32_t p);
// Puts NULs at both ends of loaded data (first and last); true when either was another byte,
// when the load asks whether to take the file.
bool mend_data_ends(const window_bytes& bytes, std::uint32_t first, std::uint32_t last);
// The separator after the window at p (p = 0: the first window, start); range.end when none.
std::uint32_t next_window(const window_bytes& bytes, const window_range& range, std::uint32_t p);

// Repairs the damaged window at p (p < range.end): a separator and the header 8, 1, 4 on the
// first NUL of the run holding p (moved back when fewer than 4 bytes are left before the end),
// the NULs after it made '!'. The repaired separator, or 0 when the data were too short for any
// window and became empty (range.end = range.start).
std::uint32_t repair_window(const window_bytes& bytes, window_range& range, std::uint32_t p);
// The check's first step: range.end brought within start ... limit, NULs at start and end;
// true when something had to be corrected.
bool mend_window_range(const window_bytes& bytes, window_range& range);
// The check's walk: every window whose header is not valid is repaired (by `repairer`, or by
// repair_window when it is null), in a second walk too for the header a last repair broke;
// gives the number of repairs.
int repair_windows(const window_bytes& bytes, window_range& range, const window_repairer* repairer);
// The whole check of loaded data (mend_window_range, then repair_windows); true when the data
// were damaged.
bool check_window_data(const window_bytes& bytes, window_range& range);

} // namespace qv::formats
