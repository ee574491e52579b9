#include "screen/message_layout.h"

#include "formats/window_data_format.h"
#include "screen/screen_output.h"

#include <algorithm>
#include <cstddef>

namespace qv::installer::screen {

namespace {

struct kind_range {
    int first;
    int last;
    int kind;
};

// Numbers in none of these ranges are kind 0.
constexpr kind_range kind_ranges[] = {
    {2, 7, 18},     {9, 9, 3},      {10, 10, 14},  {11, 11, 3},    {12, 12, 19},   {13, 13, 16},
    {14, 14, 14},   {16, 16, 1},    {17, 17, 6},   {20, 28, 18},   {30, 33, 11},   {34, 36, 3},
    {37, 37, 15},   {38, 39, 3},    {40, 127, 4},  {128, 128, 15}, {129, 146, 7},  {147, 148, 8},
    {149, 149, 14}, {150, 162, 8},  {163, 165, 7}, {166, 166, 14}, {167, 169, 7},  {170, 170, 9},
    {171, 188, 7},  {189, 189, 14}, {190, 200, 7}, {201, 201, 9},  {202, 204, 15}, {205, 206, 9},
    {207, 207, 14}, {208, 209, 9},  {211, 211, 6}, {212, 212, 5},  {213, 213, 6},  {217, 217, 12},
    {218, 218, 7},  {219, 219, 14}, {220, 221, 7}, {222, 225, 9},  {226, 226, 6},  {227, 238, 9},
    {239, 239, 7},  {240, 241, 14}, {242, 256, 9}, {257, 344, 17}, {346, 346, 15},
};

constexpr int work_area_columns = screen_columns;
constexpr int work_area_rows = work_area_height;

// The highlight of a colour set word: on a colour display its foreground over the box's
// background, so that a highlight reads on every box colour.
std::uint8_t highlight(std::uint8_t word, const escape_context& context) {
    if (!context.colour_display) return word;
    return static_cast<std::uint8_t>((context.base & 0xF0) | (word & 0x0F));
}

// The escapes of text[from ... to - 1], their letters passed over.
std::size_t escapes_between(const std::uint8_t* text, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t q = from; q < to; ++q)
        if (text[q] == formats::text_attribute_escape) {
            ++n;
            ++q;
        }
    return n;
}

// Position of the escape with index n (from 0) among those at or after `from`.
std::size_t nth_escape(const std::uint8_t* text, std::size_t from, std::size_t n) {
    for (std::size_t q = from;; ++q)
        if (text[q] == formats::text_attribute_escape) {
            if (n-- == 0) return q;
            ++q;
        }
}

} // namespace

int message_kind(int number) {
    for (const kind_range& r : kind_ranges)
        if (number >= r.first && number <= r.last) return r.kind;
    return 0;
}

kind_rule rule_for_kind(int kind) {
    switch (kind) {
    case 0:
    case 7: return {0, box_wait::escape_prompt, true, 0};
    case 8: return {0, box_wait::escape_at_cursor, true, 0};
    case 14: return {0, box_wait::yes_no, true, 0};
    case 3:
    case 10:
    case 12: return {1, box_wait::none, false, 1};
    case 6:
    case 11: return {5, box_wait::none, false, 1};
    // Kind 9, and the kinds of messages this program never shows: a centred note that stands.
    default: return {0, box_wait::none, false, 1};
    }
}

box_corner message_box_corner(int mode, int width, int height) {
    if (mode == 1) return {work_area_columns - width - 1, work_area_rows - height - 1};
    return {((work_area_columns - (width + 2)) >> 1) + 1,
            ((work_area_rows - (height + 2)) >> 1) + 1};
}

std::uint8_t clamp_box_width(std::uint8_t width) {
    return std::clamp<std::uint8_t>(width, 1, message_box_max_width);
}

std::uint8_t clamp_box_height(std::uint8_t height) {
    return std::clamp<std::uint8_t>(height, 1, message_box_max_height);
}

box_geometry clamp_box(std::uint8_t width, std::uint8_t height, int left, int row) {
    box_geometry box;
    box.width = clamp_box_width(width);
    box.height = clamp_box_height(height);
    // A corner left of or above the work area wraps to a large unsigned value and so lands at
    // the far side, as the placement's 16-bit arithmetic has it.
    const int widest_left = work_area_columns + 1 - (box.width + 2);
    const int lowest_row = work_area_rows + 1 - (box.height + 2);
    box.left = std::clamp<int>(static_cast<std::uint16_t>(left), 1, widest_left);
    box.row = std::clamp<int>(static_cast<std::uint16_t>(row), 1, lowest_row);
    return box;
}

std::uint8_t escape_attribute(std::uint8_t letter, const escape_context& context) {
    if (letter >= '1' && letter <= '7')
        return static_cast<std::uint8_t>((context.base & ~7) | (letter - '0'));
    switch (letter) {
    case 'B': return static_cast<std::uint8_t>(context.current ^ 0x08);
    case 'F': return static_cast<std::uint8_t>(context.current ^ 0x80);
    case 'H': return reverse_attribute(context.current, context.colour_display);
    case 'U': return highlight(context.highlight_u, context);
    case 'S': return highlight(context.highlight_s, context);
    case 'D': return highlight(context.highlight_d, context);
    default: return context.base;
    }
}

text_layout lay_out_text(const std::uint8_t* text, int width, int height,
                         const escape_context& context) {
    using formats::text_attribute_escape;
    using formats::text_end;
    using formats::text_line_break;
    width = std::clamp(width, 1, message_box_max_width);
    height = std::clamp(height, 1, message_box_max_height);
    escape_context attributes = context;
    text_layout out;
    const text_cell blank{' ', context.base};

    std::size_t pos = 0;
    bool new_paragraph = true;
    for (int line = 0; line < height; ++line) {
        auto& row = out.cells[static_cast<std::size_t>(line)];
        if (!new_paragraph) {
            // A wrapped paragraph goes on without the blanks it broke at.
            for (;;) {
                if (text[pos] == ' ') {
                    ++pos;
                } else if (text[pos] == text_attribute_escape) {
                    attributes.current = escape_attribute(text[pos + 1], attributes);
                    if (text[pos + 1] == text_end) {
                        ++pos;
                        break;
                    }
                    pos += 2;
                } else {
                    break;
                }
            }
            if (text[pos] == text_line_break) ++pos;
        }

        // Text position of the character in each cell, for the look back at a wrap.
        std::array<std::size_t, message_box_max_width> source{};
        std::size_t limit = pos + static_cast<std::size_t>(width);
        std::size_t cell = 0;
        while (pos < limit) {
            const std::uint8_t b = text[pos];
            if (b == text_end || b == text_line_break) break;
            if (b == text_attribute_escape) {
                attributes.current = escape_attribute(text[pos + 1], attributes);
                // The end taken as the letter ends the text.
                if (text[pos + 1] == text_end) {
                    ++pos;
                    break;
                }
                pos += 2;
                limit += 2; // the escape takes no cell
                continue;
            }
            row[cell] = {b, attributes.current};
            source[cell] = pos;
            ++cell;
            ++pos;
        }

        const std::uint8_t stop = text[pos];
        if (stop == text_end || stop == text_line_break) {
            std::fill(row.begin() + static_cast<std::ptrdiff_t>(cell), row.begin() + width, blank);
            if (stop == text_line_break) ++pos;
            new_paragraph = true;
            continue;
        }
        new_paragraph = false;
        if (stop == ' ' || stop == text_attribute_escape) continue;

        // A word runs over the line: it moves to the next line after the last blank or hyphen.
        // With neither, the line as copied is the hard cut at the limit.
        std::size_t k = cell;
        while (k > 0 && row[k - 1].character != ' ' && row[k - 1].character != '-') --k;
        if (k == 0) continue;
        const std::size_t resume = source[k - 1] + 1;
        // Escapes in the part that moves apply from the rightmost to the leftmost.
        for (std::size_t n = escapes_between(text, resume, pos); n > 0; --n)
            attributes.current =
                escape_attribute(text[nth_escape(text, resume, n - 1) + 1], attributes);
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(k), row.begin() + width, blank);
        pos = resume;
    }
    out.more_text = text[pos] != text_end;
    return out;
}

} // namespace qv::installer::screen
