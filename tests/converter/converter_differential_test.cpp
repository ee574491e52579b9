// The converter against a plain character-at-a-time reading of its rules
// (reference_conversion.h), on a few hundred generated report sets: headings, records,
// continuation and blank lines, separators of every shape, page breaks, Ctrl-Z, NUL, lone CR,
// CR CR LF, bytes of 128 and above, and line ends that straddle the edges of the blocks the
// files are read in. The output file and the console text must be the same, byte for byte.
#include "console_capture.h"
#include "converter/block_reader.h"
#include "converter/record_conversion.h"
#include "converter_reports.h"
#include "hostdos/text_stream.h"
#include "reference_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace qv::converter;

namespace {

using bytes = std::vector<std::uint8_t>;

// The edges at which the text streams refill their blocks, and the edges of the old 8 KB blocks
// (each of the first lies on one of the second).
constexpr std::size_t small_block = 8 * 1024;
constexpr std::size_t large_block = qv::hostdos::text_block_bytes;
static_assert(large_block % small_block == 0);

const char* const report_names[] = {"notes", "people", "schedule", "tasks"};

struct report_generator {
    std::mt19937 random;

    explicit report_generator(unsigned seed) : random(seed) {}

    int below(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    bool chance(int percent) { return below(100) < percent; }

    std::string line_end() {
        int roll = below(100);
        if (roll < 80) return "\r\n";
        if (roll < 87) return "\n";
        if (roll < 93) return "\r\r\n";
        if (roll < 97) return "\n\r";
        return "\r";
    }

    std::string blanks(int most) {
        return std::string(static_cast<std::size_t>(below(most + 1)), ' ');
    }

    std::string indent() {
        std::string text = blanks(4);
        if (chance(20)) text += '\t';
        if (chance(5)) text += '\v';
        return text;
    }

    // A word of a record: letters mostly, now and then digits, punctuation, a NUL, a lone CR, a
    // byte of 128 or above, a form feed inside a line or a Ctrl-Z.
    std::string word() {
        static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        std::string text;
        int length = 1 + below(9);
        for (int i = 0; i < length; ++i) {
            int roll = below(1000);
            if (roll < 800)
                text += letters[static_cast<std::size_t>(below(52))];
            else if (roll < 900)
                text += static_cast<char>('0' + below(10));
            else if (roll < 950)
                text += "-.,:;*()/#"[below(10)];
            else if (roll < 965)
                text += static_cast<char>(128 + below(128));
            else if (roll < 975)
                text += '\0';
            else if (roll < 985)
                text += '\r';
            else if (roll < 990)
                text += static_cast<char>(1 + below(31));
            else if (roll < 996)
                text += '\f';
            else if (roll < 997)
                text += '\x1a';
            else
                text += '\t';
        }
        return text;
    }

    std::string words() {
        std::string text = word();
        int count = below(8);
        for (int i = 0; i < count; ++i) {
            text += ' ';
            text += blanks(2);
            text += word();
        }
        return text;
    }

    std::string separator() {
        int roll = below(100);
        std::string dashes(static_cast<std::size_t>(1 + below(70)), '-');
        if (roll < 60) return dashes + line_end();
        if (roll < 70) return dashes + blanks(3) + line_end();
        if (roll < 78) return "- " + words() + line_end(); // a dash list item ends the record
        if (roll < 84) return dashes + " -- " + dashes + line_end();
        if (roll < 90) return dashes + line_end() + line_end() + indent();
        if (roll < 95) return dashes + "\f" + line_end();
        return dashes; // no line end: the next record follows at once
    }

    std::string page_break() {
        int roll = below(100);
        std::string text = "\f";
        if (roll < 50)
            text += blanks(4) + "Page " + std::to_string(1 + below(300));
        else if (roll < 60)
            text += "Page";
        else if (roll < 70)
            text += std::to_string(below(100));
        else if (roll < 80)
            text += words();
        else if (roll < 85)
            text += "\f";
        int ends = below(3);
        for (int i = 0; i < ends; ++i) text += line_end();
        return text + blanks(3);
    }

    std::string record() {
        std::string text;
        // The first byte decides the window header, and only a letter or digit the label.
        int roll = below(100);
        if (roll < 5)
            text += static_cast<char>(224 + below(32));
        else if (roll < 9)
            text += '\xdf';
        else if (roll < 12)
            text += '!';
        else if (roll < 15)
            text += static_cast<char>(below(32) == 0 ? 0 : 14 + below(18));
        else if (roll < 20)
            text += "**";
        text += words() + line_end();
        int lines = below(6);
        for (int i = 0; i < lines; ++i) {
            int roll = below(100);
            if (roll < 55)
                text += indent() + words() + line_end();
            else if (roll < 70)
                text += blanks(2) + line_end(); // a blank line
            else if (roll < 78)
                text += line_end() + "---" + line_end(); // dashes after a blank line
            else if (roll < 84)
                text += "  ---" + line_end(); // indented dashes
            else if (roll < 92)
                text += page_break();
            else
                text += words() + line_end();
        }
        return text;
    }

    std::string heading(std::size_t index) {
        if (chance(8)) return "";
        if (chance(5)) return words() + line_end();
        static const char* const titles[] = {"Report", "People", "Schedule", "Tasks"};
        static const char* const columns[] = {"", "NAME AND ADDRESS TELEPHONE CATEGORY",
                                              "DATE TIME SCHEDULE DESCRIPTION CATEGORY",
                                              "PRI TASK DESCRIPTION DATE CATEGORY"};
        if (index == 0) return blanks(2) + "NOTES 12:30 " + titles[index] + line_end() + line_end();
        std::string rule(static_cast<std::size_t>(1 + below(40)), '-');
        return "Instant-Recall 12:30 " + std::string(titles[index]) + line_end() + rule +
               line_end() + columns[index] + line_end() + rule + line_end();
    }

    std::string report(std::size_t index, std::size_t least_bytes) {
        std::string text = heading(index);
        int records = below(12);
        for (int i = 0; i < records || text.size() < least_bytes; ++i) {
            text += record();
            if (chance(90)) text += separator();
            if (chance(8)) text += page_break();
        }
        if (chance(4))
            text.insert(static_cast<std::size_t>(below(static_cast<int>(text.size()) + 1)), "\x1a");
        return text;
    }

    // A line end, a Ctrl-Z mark or a page break laid across an edge; `with_end_mark` false
    // leaves the Ctrl-Z out, so that the text goes on past the edge.
    void lay_across(std::string& text, std::size_t edge, bool with_end_mark = true) {
        static const char* const across[] = {"\r\n", "\r\r\n", "\rx",   "\n-",
                                             "\n ",  "\f ",    "\r\x1a"};
        std::string_view bytes = across[below(with_end_mark ? 7 : 6)];
        std::size_t start = edge - 1;
        if (bytes.size() == 3 && chance(50)) --start;
        text.replace(start, bytes.size(), bytes);
    }

    // Line ends and Ctrl-Z marks laid across the edges of the blocks.
    void straddle_block_edges(std::string& text) {
        for (std::size_t edge = small_block; edge + 2 < text.size(); edge += small_block) {
            if (edge % large_block != 0 && !chance(10)) continue;
            lay_across(text, edge);
        }
    }

    reference::report_set reports(bool large) {
        reference::report_set set;
        for (std::size_t i = 0; i < set.size(); ++i) {
            if (chance(6)) continue; // missing, let pass
            std::size_t least = large && (i == 0 || chance(30)) ? 2 * large_block + 40000u * i : 0;
            std::string text = report(i, least);
            if (large) straddle_block_edges(text);
            set[i] = text;
        }
        return set;
    }
};

std::string describe(const reference::report_set& set) {
    std::string text;
    for (std::size_t i = 0; i < set.size(); ++i) {
        text += std::string(report_names[i]) + ": " +
                (set[i] ? std::to_string(set[i]->size()) + " bytes" : "missing") + "; ";
    }
    return text;
}

// The first place two texts differ, for a readable failure.
std::string first_difference(const std::string& got, const std::string& expected) {
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    std::size_t from = at < 20 ? 0 : at - 20;
    return "first difference at byte " + std::to_string(at) + " of " + std::to_string(got.size()) +
           " / " + std::to_string(expected.size()) +
           "\n got:      " + testing::PrintToString(got.substr(from, 60)) +
           "\n expected: " + testing::PrintToString(expected.substr(from, 60));
}

using ConverterDifferential = converter_run_fixture;

// The program itself, on files: the report sets include a few larger than a block, their line
// ends laid across the block edges.
TEST_F(ConverterDifferential, ProgramAgreesWithTheReference) {
    constexpr int set_count = 200;
    for (int seed = 1; seed <= set_count; ++seed) {
        report_generator generator(static_cast<unsigned>(seed));
        bool large = seed % 40 == 0;
        reference::report_set set = generator.reports(large);
        bool labels = generator.chance(70);
        SCOPED_TRACE("seed " + std::to_string(seed) + (labels ? ", labels; " : ", no labels; ") +
                     describe(set));

        std::string keys = answers("", "", labels ? "Y" : "N");
        for (std::size_t i = 0; i < set.size(); ++i) {
            std::filesystem::remove(ir() / report_names[i]);
            if (set[i])
                write_file(ir() / report_names[i], *set[i]);
            else
                keys += "Y";
        }
        reference::conversion expected = reference::convert(set, labels);
        converter_result result = run(keys);
        ASSERT_EQ(result.status, 0) << result.errors;
        std::string output = this->output().value_or("");
        ASSERT_EQ(output, expected.output) << first_difference(output, expected.output);
        std::string console = dialogue + (labels ? "Y" : "N") + expected.console;
        if (!console.ends_with('\n')) console += '\n'; // the last line ends, as every run's
        ASSERT_EQ(result.console, console) << first_difference(result.console, console);
        ASSERT_FALSE(hold_left());
    }
}

// Reports of several megabytes: past the text stream's first block a report is read ahead in
// blocks of its own, and the output goes out in blocks of its own. Line ends and page breaks
// are laid across the edges of the blocks read; one set ends at a Ctrl-Z in a later block.
TEST_F(ConverterDifferential, ProgramAgreesOnReportsOfSeveralBlocks) {
    for (unsigned seed : {7001u, 7002u, 7003u}) {
        report_generator generator(seed);
        reference::report_set set;
        const std::size_t least[] = {3 * reader_block_bytes + 5000, 0, reader_block_bytes + 77, 0};
        for (std::size_t i = 0; i < set.size(); ++i) {
            std::string text = generator.report(i, least[i]);
            text.erase(std::remove(text.begin(), text.end(), '\x1a'), text.end());
            for (std::size_t edge = large_block; edge + 2 < text.size();
                 edge += reader_block_bytes) {
                generator.lay_across(text, edge, false);
            }
            set[i] = text;
        }
        if (seed == 7003u) set[0]->insert(2 * reader_block_bytes + 4321, "\x1a");
        bool labels = seed != 7002u;
        SCOPED_TRACE("seed " + std::to_string(seed) + "; " + describe(set));

        for (std::size_t i = 0; i < set.size(); ++i) write_file(ir() / report_names[i], *set[i]);
        reference::conversion expected = reference::convert(set, labels);
        converter_result result = run(answers("", "", labels ? "Y" : "N"));
        ASSERT_EQ(result.status, 0) << result.errors;
        std::string output = this->output().value_or("");
        ASSERT_EQ(output, expected.output) << first_difference(output, expected.output);
        std::string console = dialogue + (labels ? "Y" : "N") + expected.console;
        if (!console.ends_with('\n')) console += '\n'; // the last line ends, as every run's
        ASSERT_EQ(result.console, console) << first_difference(result.console, console);
    }
}

bytes to_bytes(const std::string& text) {
    return bytes(text.begin(), text.end());
}

// How the library's steps are put together: in one pass, the cut taking the cleaned text
// straight from the clean, given the report's text or its bytes as on the disk (up to the Ctrl-Z,
// line ends unjoined), or through a hold text in between.
enum class passes { one, one_unjoined, through_hold };

// The conversion steps of the library on reports in memory, handed out `block` bytes at a time
// (0: all at once), the output given room for at most `room` bytes at once where a step writes
// into it directly (0: as much as it asks), with the console framing of the run around them.
reference::conversion library_run(const reference::report_set& set, bool labels, passes way,
                                  std::size_t block, std::size_t room) {
    console_capture capture;
    bytes output;
    byte_sink out = sink_of(output);
    out.room_bytes = room;
    int flag = labels ? 0 : no_labels;
    console_write("\n\n Processing files for conversion...");
    const int kinds[] = {kind_notes, kind_people, kind_schedule, kind_tasks};
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (!set[i]) {
            console_write(missing_dialogue(std::string("C:\\ir\\") + report_names[i]) + "Y");
        }
        if (i > 0) console_write("\n Processing files for conversion...");
        std::string disk = set[i] ? *set[i] : std::string();
        bytes text = to_bytes(way == passes::one_unjoined ? disk.substr(0, disk.find('\x1a'))
                                                          : reference::read_text_mode(disk));
        byte_source in = source_of(text);
        in.block_bytes = block;
        in.unjoined_line_ends = way == passes::one_unjoined;
        if (way != passes::through_hold) {
            if (i == 0) {
                convert_notes_text(in, out, flag);
            } else {
                convert_report_text(in, out, kinds[i], flag);
            }
            continue;
        }
        bytes hold;
        byte_sink hold_out = sink_of(hold);
        bool adds = true;
        if (i == 0) {
            begin_notes(hold_out);
            copy_notes(in, hold_out, flag);
        } else {
            adds = copy_report(in, hold_out, out, kinds[i], flag);
        }
        if (!adds) continue;
        byte_source hold_in = source_of(hold);
        hold_in.block_bytes = block;
        cut(hold_in, out, kinds[i], flag);
    }
    return {std::string(output.begin(), output.end()), capture.text()};
}

TEST(ConversionDifferential, LibraryAgreesWithTheReference) {
    constexpr int set_count = 400;
    for (int seed = 1001; seed <= 1000 + set_count; ++seed) {
        report_generator generator(static_cast<unsigned>(seed));
        reference::report_set set = generator.reports(false);
        bool labels = generator.chance(70);
        reference::conversion expected = reference::convert(set, labels);
        // Blocks of one byte put an edge between any two; the others fall anywhere. The room for
        // the lines a step copies itself ends anywhere as well, on an edge of a block or not.
        const std::size_t blocks[] = {1, 2, 3, 7, 64, 1000, 0};
        const std::size_t rooms[] = {0, 1, 5, 40, 333};
        for (passes way : {passes::one, passes::one_unjoined, passes::through_hold}) {
            for (std::size_t b = 0; b < std::size(blocks); ++b) {
                std::size_t block = blocks[b];
                std::size_t room = rooms[(b + static_cast<std::size_t>(seed)) % std::size(rooms)];
                SCOPED_TRACE("seed " + std::to_string(seed) +
                             (labels ? ", labels; " : ", no labels; ") +
                             (way == passes::one            ? "one pass"
                              : way == passes::one_unjoined ? "one pass, line ends unjoined"
                                                            : "through a hold text") +
                             ", blocks of " + std::to_string(block) + ", room " +
                             std::to_string(room) + "; " + describe(set));
                reference::conversion got = library_run(set, labels, way, block, room);
                ASSERT_EQ(got.output, expected.output)
                    << first_difference(got.output, expected.output);
                ASSERT_EQ(got.console, expected.console)
                    << first_difference(got.console, expected.console);
            }
        }
    }
}

} // namespace
