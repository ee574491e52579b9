// The pure rules of message boxes, each by a table: the kind of every message number, what a
// kind does, the box corner of each placement mode and its clamps, the attribute escapes, and
// the layout of a text with its wraps, cuts, breaks and the more-text mark.
#include "screen/message_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::installer::screen;

namespace {

// Both ends of a range are inclusive, so a single number has first equal to last, as in {8, 8, 0}.
struct kind_case {
    int first;
    int last;
    int kind;
};

TEST(MessageKind, EveryNumberByTheTable) {
    const kind_case cases[] = {
        {-32768, -1, 0}, {0, 1, 0},       {2, 7, 18},     {8, 8, 0},      {9, 9, 3},
        {10, 10, 14},    {11, 11, 3},     {12, 12, 19},   {13, 13, 16},   {14, 14, 14},
        {15, 15, 0},     {16, 16, 1},     {17, 17, 6},    {18, 19, 0},    {20, 28, 18},
        {29, 29, 0},     {30, 33, 11},    {34, 36, 3},    {37, 37, 15},   {38, 39, 3},
        {40, 127, 4},    {128, 128, 15},  {129, 146, 7},  {147, 148, 8},  {149, 149, 14},
        {150, 162, 8},   {163, 165, 7},   {166, 166, 14}, {167, 169, 7},  {170, 170, 9},
        {171, 188, 7},   {189, 189, 14},  {190, 200, 7},  {201, 201, 9},  {202, 204, 15},
        {205, 206, 9},   {207, 207, 14},  {208, 209, 9},  {210, 210, 0},  {211, 211, 6},
        {212, 212, 5},   {213, 213, 6},   {214, 216, 0},  {217, 217, 12}, {218, 218, 7},
        {219, 219, 14},  {220, 221, 7},   {222, 225, 9},  {226, 226, 6},  {227, 238, 9},
        {239, 239, 7},   {240, 241, 14},  {242, 256, 9},  {257, 344, 17}, {345, 345, 0},
        {346, 346, 15},  {347, 32767, 0},
    };
    // A row must start one past the end of the row before it, so a gap or an overlap fails at the
    // row that causes it. The counter is an int because it has to reach 32768, one more than a
    // signed 16-bit number can hold.
    int expected_next = -32768;
    for (const kind_case& c : cases) {
        // The table covers every 16-bit number once, in order.
        ASSERT_EQ(c.first, expected_next);
        expected_next = c.last + 1;
        for (int n = c.first; n <= c.last; ++n) {
            // Puts the number into the failure text. The ASSERT below then ends the test at the
            // first wrong number, so one misplaced range does not report every number in it.
            SCOPED_TRACE(n);
            ASSERT_EQ(message_kind(n), c.kind);
        }
    }
    // The loop cannot notice a table that stops early. Only this check proves that the last row
    // ended at 32767.
    EXPECT_EQ(expected_next, 32768);
}

// The expected placement mode, wait, removal and result of one kind. The result is compared only
// for kinds that do not ask yes or no.
struct rule_case {
    int kind;
    int mode;
    box_wait wait;
    bool removed;
    int result;
};

TEST(MessageKind, WhatEachKindDoes) {
    const rule_case cases[] = {
        {0, 0, box_wait::escape_prompt, true, 0},
        {7, 0, box_wait::escape_prompt, true, 0},
        {8, 0, box_wait::escape_at_cursor, true, 0},
        {14, 0, box_wait::yes_no, true, 0},
        {9, 0, box_wait::none, false, 1},
        {3, 1, box_wait::none, false, 1},
        {10, 1, box_wait::none, false, 1},
        {12, 1, box_wait::none, false, 1},
        {6, 5, box_wait::none, false, 1},
        {11, 5, box_wait::none, false, 1},
        // Kinds this program never shows stand as centred notes.
        {4, 0, box_wait::none, false, 1},
        {18, 0, box_wait::none, false, 1},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.kind);
        kind_rule r = rule_for_kind(c.kind);
        EXPECT_EQ(r.placement_mode, c.mode);
        EXPECT_EQ(r.wait, c.wait);
        EXPECT_EQ(r.removed_after, c.removed);
        // For a yes-or-no kind the rule's result is left open, so the 0 in the row of kind 14 is a
        // filler that is never compared.
        if (c.wait != box_wait::yes_no) {
            EXPECT_EQ(r.result, c.result);
        }
    }
}

// Width and height count the inside of the box, while left and row are the place of its frame. The
// right edge is therefore left + width + 1: in mode 1 a width of 30 gives left 49, and 49 + 30 + 1
// = 80.
struct corner_case {
    int mode, width, height;
    int left, row; // before clamping
    int clamped_left, clamped_row, clamped_width, clamped_height;
};

// The expected corners follow from the work area. Mode 1 gives left 79 - width and row 22 -
// height. Modes 0 and 5 give the floors of (80 - width) / 2 and (23 - height) / 2, so width 255
// gives -87.5 and thus -88; a division that rounds toward zero would give -87.
TEST(MessageBox, CornersOfThePlacementModesAndTheirClamps) {
    const corner_case cases[] = {
        // Mode 1: right edge in column 80, bottom edge in work-area row 23 (screen row 24).
        {1, 30, 10, 49, 12, 49, 12, 30, 10},
        {1, 47, 12, 32, 10, 32, 10, 47, 12},
        {1, 78, 21, 1, 1, 1, 1, 78, 21},
        // Mode 0 and 5 centre; halves are floors.
        {0, 26, 1, 27, 11, 27, 11, 26, 1},
        {5, 26, 1, 27, 11, 27, 11, 26, 1},
        {0, 27, 2, 26, 10, 26, 10, 27, 2},
        {0, 78, 21, 1, 1, 1, 1, 78, 21},
        {0, 74, 19, 3, 2, 3, 2, 74, 19},
        // Sizes beyond the work area: negative corners wrap and land at the far clamp.
        {0, 79, 22, 0, 0, 1, 1, 78, 21},
        {0, 255, 30, -88, -4, 1, 1, 78, 21},
        {1, 200, 30, -121, -8, 1, 1, 78, 21},
        // Width and height 0 are drawn as 1.
        {0, 0, 0, 40, 11, 40, 11, 1, 1},
        {1, 0, 0, 79, 22, 78, 21, 1, 1},
    };
    for (const corner_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.width << "x" << c.height);
        box_corner corner = message_box_corner(c.mode, c.width, c.height);
        EXPECT_EQ(corner.left, c.left);
        EXPECT_EQ(corner.row, c.row);
        // The corner is worked out from the full sizes, but the clamp takes the sizes as single
        // bytes, so a table row must keep them within 0 to 255. The corner passed on is still the
        // unclamped one. For size 0 in mode 1 it is 79, 22; the box grows to 1 x 1 and moves to
        // 78, 21 so that its frame still fits.
        box_geometry box = clamp_box(static_cast<std::uint8_t>(c.width),
                                     static_cast<std::uint8_t>(c.height), corner.left, corner.row);
        EXPECT_EQ(box.left, c.clamped_left);
        EXPECT_EQ(box.row, c.clamped_row);
        EXPECT_EQ(box.width, c.clamped_width);
        EXPECT_EQ(box.height, c.clamped_height);
        // The frame stays inside the 80 x 23 work area.
        EXPECT_LE(box.left + box.width + 1, 80);
        EXPECT_LE(box.row + box.height + 1, 23);
    }
}

struct escape_case {
    std::uint8_t letter;
    bool colour;
    std::uint8_t expected;
};

// A digit replaces the low three bits of the base and keeps the rest: '1' turns 0x1E into 0x19. On
// a colour display U, S and D put their low four bits on the base background, so S 0x0C gives
// 0x1C; on monochrome they are used whole. N and the unknown letters, lower case among them, give
// the base.
TEST(EscapeAttribute, EveryLetter) {
    // Base 0x1E (yellow on blue), current 0x4F, highlights U 0x70, S 0x0C, D 0x8A.
    const escape_case cases[] = {
        {'1', true, 0x19},  {'4', true, 0x1C},  {'7', true, 0x1F},  {'1', false, 0x19},
        {'B', true, 0x47},  {'F', true, 0xCF},  {'H', true, 0x74},  {'H', false, 0x7C},
        {'U', true, 0x10},  {'S', true, 0x1C},  {'D', true, 0x1A},  {'U', false, 0x70},
        {'S', false, 0x0C}, {'D', false, 0x8A}, {'N', true, 0x1E},  {'0', true, 0x1E},
        {'8', true, 0x1E},  {'b', true, 0x1E},  {'h', false, 0x1E}, {0, true, 0x1E},
    };
    for (const escape_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "letter " << int(c.letter) << " colour " << c.colour);
        // Base and current differ so that a mix-up shows: B, F and H start from the current 0x4F.
        // B clears bit 3 (0x47) and F sets bit 7 (0xCF). H swaps foreground and background colour,
        // which gives 0x74 on a colour display and 0x7C, with bit 3 set, on monochrome.
        escape_context context{0x1E, 0x4F, c.colour, 0x70, 0x0C, 0x8A};
        EXPECT_EQ(escape_attribute(c.letter, context), c.expected);
    }
}

// The characters of a layout's lines and, for the first line, its attributes.
std::vector<std::string> lines_of(const text_layout& layout, int width, int height) {
    std::vector<std::string> lines;
    // Lines come back at full width with their filler blanks, so expected lines must be padded to
    // the box width.
    for (int r = 0; r < height; ++r) {
        std::string line;
        for (int c = 0; c < width; ++c)
            line += static_cast<char>(
                layout.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].character);
        lines.push_back(line);
    }
    return lines;
}

// A text, the inside size of its box, the padded lines expected in it, and whether text was left
// over that did not fit.
struct layout_case {
    const char* name;
    std::string text;
    int width, height;
    std::vector<std::string> lines;
    bool more_text;
};

TEST(TextLayout, WrapsCutsBreaksAndTheMoreTextMark) {
    // Byte 1 breaks a line, and byte 2 with the letter after it is an escape. A literal is split
    // after such a byte when the next character is a hex digit, because "\x01ef" would be read as
    // one long escape.
    const layout_case cases[] = {
        {"one two-three at width 9", "one two-three", 9, 2, {"one two- ", "three    "}, false},
        {"a long word cut at W", "abcdefghijkl", 5, 3, {"abcde", "fghij", "kl   "}, false},
        {"a long word runs out of lines", "abcdefghijkl", 5, 2, {"abcde", "fghij"}, true},
        {"wrap at a blank", "aaa bbbb cc", 7, 2, {"aaa    ", "bbbb cc"}, false},
        {"a line full up to a blank", "aaa bbb ccc", 7, 2, {"aaa bbb", "ccc    "}, false},
        {"a blank at the limit ends the line", "aaaa bbbb", 4, 2, {"aaaa", "bbbb"}, false},
        {"blanks that a wrap broke at are skipped", "ab   cd", 2, 2, {"ab", "cd"}, false},
        {"line breaks",
         "one\x01two\x01\x01three",
         6,
         4,
         {"one   ", "two   ", "      ", "three "},
         false},
        {"a break right after a full line",
         "abcd\x01"
         "ef",
         4,
         2,
         {"abcd", "ef  "},
         false},
        {"text ending on the last line",
         "ab\x01"
         "cd",
         4,
         2,
         {"ab  ", "cd  "},
         false},
        {"a single break after the last line",
         "ab\x01"
         "cd\x01",
         4,
         2,
         {"ab  ", "cd  "},
         false},
        {"more lines than the box",
         "ab\x01"
         "cd\x01"
         "ef",
         4,
         2,
         {"ab  ", "cd  "},
         true},
        {"escapes take no cell", "ab\x02Hcd\x02Nef", 6, 1, {"abcdef"}, false},
        {"escape at the end of the text", "ab\x02", 4, 1, {"ab  "}, false},
        {"empty text", "", 3, 2, {"   ", "   "}, false},
        {"hyphen wraps", "well-known", 7, 2, {"well-  ", "known  "}, false},
        {"width 0 is 1", "ab", 0, 2, {"a", "b"}, false},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        escape_context context{0x70, 0x70, true, 0x74, 0x71, 0x7F};
        std::string text = c.text;
        // No length is passed, so the zero byte that c_str() guarantees marks the end of the text.
        text_layout layout = lay_out_text(reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                          c.width, c.height, context);
        // Width 0 is laid out as width 1, so the lines must be read back one cell wide; with the
        // raw 0 they would all be empty.
        EXPECT_EQ(lines_of(layout, std::max(c.width, 1), c.height), c.lines);
        EXPECT_EQ(layout.more_text, c.more_text);
    }
}

TEST(TextLayout, AttributesOfEscapesAndBlanks) {
    escape_context context{0x70, 0x70, true, 0x74, 0x71, 0x7F};
    std::string text = "ab\x02Hcd\x02Nef";
    text_layout layout =
        lay_out_text(reinterpret_cast<const std::uint8_t*>(text.c_str()), 8, 1, context);
    const std::uint8_t reversed = 0x0F; // 0x70 reversed on a colour display
    // Six characters and two filler blanks. The escapes take no cell, so H colours cells 2 and 3,
    // and N returns to the base from cell 4 on.
    const std::uint8_t expected[8] = {0x70, 0x70, reversed, reversed, 0x70, 0x70, 0x70, 0x70};
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(layout.cells[0][static_cast<std::size_t>(c)].attribute, expected[c]);
    }

    // A wrapped word keeps the colour it was started in; the filler blanks take the base.
    std::string wrapped = "ab \x02"
                          "4cdef";
    // The word would start in cell 3 of the first line, but its four letters do not fit there.
    // That cell must become a blank in the base 0x70, although the escape before the word has
    // already been read, and the word takes its 0x74 along to the next line.
    layout = lay_out_text(reinterpret_cast<const std::uint8_t*>(wrapped.c_str()), 4, 2, context);
    EXPECT_EQ(lines_of(layout, 4, 2), (std::vector<std::string>{"ab  ", "cdef"}));
    EXPECT_EQ(layout.cells[0][3].attribute, 0x70);
    EXPECT_EQ(layout.cells[1][0].attribute, 0x74);
}

} // namespace
