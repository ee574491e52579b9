// What every DOS file has in common, whatever its format: a size that is a 32-bit count, and in
// a text file the Ctrl-Z that ends the text before the file's end.
#pragma once

#include <cstdint>

namespace qv::formats {

// The largest size of a DOS file. A longer host file is none a DOS program can read: taken by
// its size less 4 GiB it would pass for another file.
inline constexpr std::uint64_t dos_file_bytes_most = 0xFFFFFFFFu;

// Ctrl-Z: in a DOS text file the text ends at the first of these; what follows is not read.
inline constexpr std::uint8_t dos_text_end_mark = 0x1A;

} // namespace qv::formats
