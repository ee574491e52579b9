// The PC's 80 x 25 text screen: a character byte and an attribute byte per cell, row by row,
// and the BIOS video modes the kit tells apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::formats {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr std::size_t screen_cells = screen_columns * screen_rows;
inline constexpr std::size_t screen_bytes = 2 * screen_cells; // 4000

inline constexpr std::uint8_t video_mode_colour_text = 3;
inline constexpr std::uint8_t video_mode_mono_text = 7;
inline constexpr std::uint8_t video_mode_mono_graphics_ega = 15;
// Not a BIOS mode: the installer's name for a monochrome card found in graphics mode.
inline constexpr std::uint8_t video_mode_mono_graphics = 224;

} // namespace qv::formats
