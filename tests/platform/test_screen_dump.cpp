/*
 * Compares the text dump of an 80 by 25 screen with one built by hand: a header line, the
 * characters as UTF-8, then the attributes as hex digits.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/screen_dump.h"

using namespace qv::platform;

namespace {

TEST(ScreenDump, KnownScreen) {
    std::array<std::uint8_t, 4000> cells{};
    // Cells run row by row, character byte before attribute byte: row 1, column 79 is cell 159, at
    // bytes 318 and 319.
    auto put = [&cells](int row, int col, std::uint8_t ch, std::uint8_t attr) {
        cells[(row * 80 + col) * 2] = ch;
        cells[(row * 80 + col) * 2 + 1] = attr;
    };
    put(0, 0, 'H', 0x70);
    put(0, 1, 'i', 0x07);
    put(1, 79, 0xB0, 0x1E);
    put(24, 0, 0x01, 0xFF);
    put(24, 1, 0xC9, 0x0A);

    const std::string dump = format_screen_dump(3, 3, 0, 25, 80, cells);

    std::string expected = "--- screen 3: mode 3, page 0, cursor row 25 col 80\n";
    // Untouched cells hold character 0, which is shown as a space so that columns stay aligned.
    expected += "Hi" + std::string(78, ' ') + "\n";
    expected += std::string(79, ' ') + "\xE2\x96\x91\n"; // ░
    for (int row = 2; row < 24; ++row) expected += std::string(80, ' ') + "\n";
    expected += "\xE2\x98\xBA\xE2\x95\x94" + std::string(78, ' ') + "\n"; // ☺ ╔
    expected += "--- attributes\n";
    // Each cell takes two digits, so two set cells leave 78 others and 156 zeros.
    expected += "7007" + std::string(156, '0') + "\n";
    expected += std::string(158, '0') + "1E\n";
    for (int row = 2; row < 24; ++row) expected += std::string(160, '0') + "\n";
    expected += "FF0A" + std::string(156, '0') + "\n";
    EXPECT_EQ(dump, expected);
}

TEST(ScreenDump, HeaderCarriesItsNumbers) {
    std::array<std::uint8_t, 4000> cells{};
    const std::string dump = format_screen_dump(12, 7, 2, 1, 5, cells);
    EXPECT_EQ(dump.substr(0, dump.find('\n')), "--- screen 12: mode 7, page 2, cursor row 1 col 5");
}

} // namespace
