// Converting notes between the older note program and Quorvel (menu keys F and G): every PX file
// of the older program's directory becomes a window-data file of the same name in Quorvel's
// directory (F), or every window-data file there a PX file (G), file by file through the store.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::installer::tasks {

enum class conversion_direction { px_to_wd = 1, wd_to_px = 2 };

constexpr int message_convert_intro = 231;
constexpr int message_px_directory = 232;
constexpr int message_wd_directory = 233;
constexpr int message_convert_done = 234;
constexpr int message_converting = 235;
constexpr int message_nothing_to_convert = 239;

// A directory as typed: at most 30 characters, then the "\" that may be appended, and its NUL.
constexpr std::size_t longest_directory = 30;
using directory_text = std::array<char, longest_directory + 2>;
// The longest name a directory search finds: 8.3 with its dot.
constexpr std::size_t longest_found_name = 12;
// Store size in kilobytes that the product gets at least, and what it gets beyond NOTE.WD.
constexpr std::uint16_t smallest_store_size = 20;
constexpr std::uint16_t store_size_spare = 3;

void convert_notes(conversion_direction direction);

// Unless the text ends in ":" or "\" (or is too long already), a "\" is appended.
void end_directory(directory_text& dir);
// Whether every name a search can find still fits a slot's path after the directory.
bool directory_fits(const char* dir);
// The found name with its last two characters replaced by the new extension ("NOTE.PX" ->
// "NOTE.WD"), into `dest` of `dest_bytes` bytes.
void make_destination_name(char* dest, std::size_t dest_bytes, const char* found,
                           const char* extension);
// The store-size setting for a NOTE.WD of `file_bytes` bytes.
std::uint16_t store_size_for(std::uint32_t file_bytes);

} // namespace qv::installer::tasks
