// The colour-set compiler over small sources: the exact SCREEN file it lays out, the looks it
// reads, every source it must refuse with the rule broken; and the command-line tool around it.
#include "installer_fixture.h"
#include "run_program.h"
#include "tools/colour_sets_compiler.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv::tools;
using namespace qv::test;

namespace {

// The order matters: the look and byte arrays below run parallel to it, the tests number elements
// by it from 0, and element e lands in byte 4 + e of a set's record. highlight_d is element 10, so
// byte 14.
constexpr std::array<const char*, 11> elements = {
    "window_text", "window_frame", "current_text", "current_frame", "message_text", "message_frame",
    "background",  "status_line",  "highlight_u",  "highlight_s",   "highlight_d",
};

struct set_text {
    // Kept apart from the set's place in the vector, so a test can give a set the wrong number.
    int number;
    std::string kind;
    std::array<std::string, 11> looks;
};

const std::array<std::string, 11> colour_looks = {
    "light-grey on black", "cyan on black",       "white on blue",        "yellow on black",
    "black on cyan",       "light-cyan on black", "dark-grey on black",   "black on light-grey",
    "yellow on black",     "light-red on black",  "light-green on black",
};
// The attributes expected for colour_looks, background times 16 plus foreground: white on blue is
// 1 * 16 + 15 = 0x1F. They are written out, so the test does not lean on parse_look.
const std::array<std::uint8_t, 11> colour_bytes = {0x07, 0x03, 0x1F, 0x0E, 0x30, 0x0B,
                                                   0x08, 0x70, 0x0E, 0x0C, 0x0A};
// Highlight D is underlined: bright would give the current window's bright text its own look.
const std::array<std::string, 11> mono_looks = {
    "normal", "normal",  "bright",           "bright",    "reverse",   "bright",
    "hidden", "reverse", "bright-underline", "underline", "underline",
};
// A monochrome look names a whole attribute, not a pair of colours: bright-underline, 0x09, is
// underline, 0x01, with the intensity bit 0x08 added.
const std::array<std::uint8_t, 11> mono_bytes = {0x07, 0x07, 0x0F, 0x0F, 0x70, 0x0F,
                                                 0x00, 0x70, 0x09, 0x01, 0x01};

// The valid source the tests start from. Refusal cases built on it change one thing, so it must
// itself stay acceptable, or they would meet a different error first.
std::vector<set_text> eight_sets() {
    std::vector<set_text> sets;
    for (int n = 1; n <= 8; ++n)
        sets.push_back({n, n <= 6 ? "colour" : "mono", n <= 6 ? colour_looks : mono_looks});
    return sets;
}

// A set takes twelve lines: its set line, then its elements in the order above.
int set_line(int set) {
    // Sets and source lines count from 1: set 3 starts at 1 + 2 * 12 = 25.
    return 1 + (set - 1) * 12;
}
int element_line(int set, int element) {
    return set_line(set) + 1 + element;
}

// Writes no blank or comment lines; set_line and element_line depend on that.
std::string render(const std::vector<set_text>& sets) {
    std::string source;
    for (const set_text& s : sets) {
        source += "set " + std::to_string(s.number) + " " + s.kind + " Set " +
                  std::to_string(s.number) + "\n";
        for (std::size_t e = 0; e < elements.size(); ++e)
            source += "  " + std::string(elements[e]) + "  " + s.looks[e] + "\n";
    }
    return source;
}

std::string with_look(int set, int element, const std::string& look) {
    std::vector<set_text> sets = eight_sets();
    sets[static_cast<std::size_t>(set - 1)].looks[static_cast<std::size_t>(element)] = look;
    return render(sets);
}

// Inserts a line after source line `after` (0: at the start).
std::string insert_line(const std::string& source, int after, const std::string& line) {
    // Each pass moves to the start of the next line, so the new line gets number after + 1. after
    // must not exceed the number of lines: a failed find gives npos, and npos + 1 wraps to 0.
    std::size_t at = 0;
    for (int i = 0; i < after; ++i) at = source.find('\n', at) + 1;
    return source.substr(0, at) + line + "\n" + source.substr(at);
}

std::string without_line(const std::string& source, int line) {
    // Lines count from 1 here, so line - 1 newlines are passed. Lines after the removed one move
    // up by one; the set line before it, where a missing element is reported, keeps its number.
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = source.find('\n', at) + 1;
    return source.substr(0, at) + source.substr(source.find('\n', at) + 1);
}

TEST(ColourSetsCompiler, EightSetsGiveTheExactFile) {
    compile_result r = compile_colour_sets("# the factory sets\n\n" + render(eight_sets()));
    ASSERT_TRUE(r.ok) << r.line << ": " << r.error;
    // Eight records of 32 bytes. A wrong size stops the test here, since substr below throws when
    // it starts past the end.
    ASSERT_EQ(r.bytes.size(), 256u);
    for (int set = 1; set <= 8; ++set) {
        SCOPED_TRACE(set);
        // Starts all zero, so the comparison also requires bytes 1 to 3 and 15 to 31 to be 0.
        std::string expected(32, '\0');
        expected[0] = set <= 6 ? '\x02' : '\x00'; // the display kind, as the set-up saves it
        const auto& bytes = set <= 6 ? colour_bytes : mono_bytes;
        for (std::size_t e = 0; e < bytes.size(); ++e)
            expected[4 + e] = static_cast<char>(bytes[e]);
        EXPECT_EQ(r.bytes.substr(static_cast<std::size_t>(set - 1) * 32, 32), expected);
    }
}

TEST(ColourSetsCompiler, LayoutAndCommentsDoNotChangeTheFile) {
    std::string plain = render(eight_sets());
    std::string spaced = insert_line(plain, 12, "   # set 2 follows");
    spaced = insert_line(spaced, 0, "");
    // This reaches the spaces inside looks and titles too, so a tab must separate words wherever a
    // space does.
    for (char& c : spaced)
        if (c == ' ') c = '\t';
    std::string crlf;
    for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    compile_result a = compile_colour_sets(plain);
    ASSERT_TRUE(a.ok) << a.error;
    for (const std::string& source : {spaced, crlf}) {
        compile_result b = compile_colour_sets(source);
        ASSERT_TRUE(b.ok) << b.line << ": " << b.error;
        EXPECT_EQ(b.bytes, a.bytes);
    }
}

struct look_case {
    const char* look;
    bool colour;
    std::uint8_t attribute;
};

TEST(ColourSetsCompiler, LooksAreReadAsPcAttributes) {
    // Blinking adds 0x80: white on red is 4 * 16 + 15 = 0x4F, and blinking makes it 0xCF.
    // parse_look must accept it, although compile_colour_sets refuses a blinking element.
    const look_case cases[] = {
        {"black on black", true, 0x00},
        {"light-grey on blue", true, 0x17},
        {"white on red", true, 0x4F},
        {"yellow on brown", true, 0x6E},
        {"dark-grey on light-grey", true, 0x78},
        {"light-magenta on cyan", true, 0x3D},
        {"blinking white on red", true, 0xCF},
        {"  green   on  black ", true, 0x02},
        {"normal", false, 0x07},
        {"bright", false, 0x0F},
        {"underline", false, 0x01},
        {"bright-underline", false, 0x09},
        {"reverse", false, 0x70},
        {"hidden", false, 0x00},
        {"blinking normal", false, 0x87},
        {"blinking reverse", false, 0xF0},
    };
    for (const look_case& c : cases) {
        SCOPED_TRACE(c.look);
        // No case expects 0x55, so a parse that succeeds without setting the attribute fails the
        // comparison.
        std::uint8_t attribute = 0x55;
        std::string error;
        ASSERT_TRUE(parse_look(c.look, c.colour, attribute, error)) << error;
        EXPECT_EQ(attribute, c.attribute);
    }
}

struct refusal_case {
    const char* name;
    std::string source;
    // 0 when no single line is to blame, as with an empty source or a missing last set.
    int line;
    const char* error; // a part of the refusal
};

TEST(ColourSetsCompiler, BrokenSourcesAreRefusedNamingTheRule) {
    std::vector<set_text> six_mono = eight_sets();
    // The looks change along with the kind, so the kind is the one thing wrong with set 6.
    six_mono[5] = {6, "mono", mono_looks};
    std::vector<set_text> seven_colour = eight_sets();
    seven_colour[6] = {7, "colour", colour_looks};
    std::vector<set_text> misnumbered = eight_sets();
    misnumbered[2].number = 4;
    std::vector<set_text> nine = eight_sets();
    nine.push_back({9, "mono", mono_looks});
    std::vector<set_text> seven = eight_sets();
    seven.pop_back();
    const std::string eight = render(eight_sets());
    std::vector<set_text> green_messages = eight_sets(); // highlight_d is light-green too
    // A highlight keeps the text's background and brings its own foreground, so light-green on
    // black drawn over this text changes nothing. The refusal falls on the highlight's line, not
    // on the line changed here.
    green_messages[1].looks[4] = "light-green on cyan";

    const refusal_case cases[] = {
        {"empty source", "# nothing\n", 0, "holds no colour sets"},
        {"element before any set", "  window_text  normal\n" + eight, 1,
         "before the first set line"},
        {"set line without a kind", insert_line(eight, 0, "set 1"), 1,
         "set <number> colour|mono <title>"},
        {"set line with an unknown kind", "set 1 color One\n", 1,
         "set <number> colour|mono <title>"},
        {"set number not a number", "set one colour One\n", 1, "set <number> colour|mono"},
        {"not ASCII", insert_line(eight, 0, "# caf\xC3\xA9"), 1, "plain ASCII"},
        {"control character", insert_line(eight, 0, "# a\x01"), 1, "plain ASCII"},
        {"unknown element", insert_line(eight, 13, "  window_txt  cyan on black"), 14,
         "unknown element 'window_txt'"},
        {"element given twice",
         insert_line(eight, element_line(3, 4), "  window_frame  cyan on black"),
         element_line(3, 5), "window_frame is given twice in set 3 (first at line 27)"},
        {"unknown colour", with_look(2, 0, "light-purple on black"), element_line(2, 0),
         "unknown colour 'light-purple'"},
        {"bright background", with_look(2, 7, "black on yellow"), element_line(2, 7),
         "a background is one of black ... light-grey"},
        {"look without 'on'", with_look(1, 7, "black cyan"), element_line(1, 7),
         "[blinking] <colour> on <colour>"},
        {"monochrome look in a colour set", with_look(1, 0, "normal"), element_line(1, 0),
         "[blinking] <colour> on <colour>"},
        {"colour look in a monochrome set", with_look(7, 0, "light-grey on black"),
         element_line(7, 0), "monochrome screens take the looks normal, bright"},
        {"unknown monochrome look", with_look(8, 2, "dim"), element_line(8, 2),
         "unknown monochrome look 'dim'"},
        {"blinking hidden", with_look(8, 6, "blinking hidden"), element_line(8, 6),
         "hidden cannot blink"},
        {"a blinking status line", with_look(1, 7, "blinking black on light-grey"),
         element_line(1, 7), "status_line is blinking black on light-grey: no element blinks"},
        {"a blinking monochrome highlight", with_look(7, 8, "blinking bright"), element_line(7, 8),
         "no element blinks"},
        {"frame on blue", with_look(2, 5, "light-cyan on blue"), element_line(2, 5),
         "message_frame is light-cyan on blue: frames stand on black"},
        {"reversed monochrome frame", with_look(7, 1, "reverse"), element_line(7, 1),
         "window_frame is reverse: frames stand on black"},
        {"blue text on grey", with_look(3, 0, "blue on light-grey"), element_line(3, 0),
         "blue text stands on black"},
        {"light-blue text on cyan", with_look(3, 4, "light-blue on cyan"), element_line(3, 4),
         "blue text stands on black"},
        {"yellow text on blue", with_look(4, 4, "yellow on blue"), element_line(4, 4),
         "text on blue is light-grey or white"},
        {"invisible status line", with_look(5, 7, "cyan on cyan"), element_line(5, 7),
         "status_line is invisible: its foreground is its background (cyan)"},
        {"invisible frame", with_look(5, 3, "black on black"), element_line(5, 3),
         "current_frame is invisible"},
        {"highlight on the current text's blue", with_look(6, 9, "blue on black"),
         element_line(6, 9), "highlight_s is invisible on current_text: both are blue"},
        {"highlight on the message text's cyan", with_look(6, 10, "cyan on black"),
         element_line(6, 10), "highlight_d is invisible on message_text: both are cyan"},
        {"highlight in the current text's own colour", with_look(1, 9, "white on black"),
         element_line(1, 9),
         "highlight_s does not show in current_text: it gives that text its own look (white on "
         "blue)"},
        {"highlight in the window text's own colour", with_look(3, 8, "light-grey on black"),
         element_line(3, 8), "highlight_u does not show in window_text"},
        {"highlight in the message text's own colour", render(green_messages), element_line(2, 10),
         "highlight_d does not show in message_text: it gives that text its own look "
         "(light-green on cyan)"},
        {"monochrome highlight as bright as the current text", with_look(7, 8, "bright"),
         element_line(7, 8),
         "highlight_u does not show in current_text: it gives that text its own look (bright)"},
        {"monochrome highlight as the message text", with_look(8, 9, "reverse"), element_line(8, 9),
         "highlight_s does not show in message_text"},
        {"hidden monochrome status line", with_look(8, 7, "hidden"), element_line(8, 7),
         "hidden is for the background only: status_line would not show"},
        {"missing element", without_line(eight, element_line(4, 10)), set_line(4),
         "set 4 gives no highlight_d: every set gives all eleven elements"},
        {"sets out of order", render(misnumbered), set_line(3), "set 4 where set 3 belongs"},
        {"set 6 made for monochrome", render(six_mono), set_line(6),
         "set 6 is made for monochrome screens: sets 1-6 are for colour screens"},
        {"set 7 made for colour", render(seven_colour), set_line(7),
         "set 7 is made for colour screens"},
        {"a ninth set", render(nine), set_line(9), "a set after set 8"},
        {"seven sets", render(seven), 0, "set 8 is missing"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        compile_result r = compile_colour_sets(c.source);
        EXPECT_FALSE(r.ok);
        // A refusal must hand back no partial file.
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_EQ(r.line, c.line) << r.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

// Every look the rules allow for an element is accepted: the rules refuse what the colour
// set-up would change, and what would not show, not more. (Monochrome message text is normal
// here, no longer underlined: highlight S of these sets is underlined, and would not show in it.)
TEST(ColourSetsCompiler, LooksTheRulesAllowAreAccepted) {
    // The counterpart of the refusals: black on black passes for the background, element 6, though
    // it is refused for a frame; window text may share the look of current_text; and a highlight
    // may name a background other than black.
    const struct {
        int set;
        int element;
        const char* look;
    } cases[] = {
        {1, 0, "white on blue"},  {1, 0, "light-blue on black"},
        {1, 2, "blue on black"},  {1, 4, "red on light-grey"},
        {1, 6, "black on black"}, {1, 6, "white on blue"},
        {1, 7, "white on blue"},  {1, 8, "red on cyan"},
        {7, 6, "reverse"},        {7, 4, "normal"},
        {8, 8, "underline"},      {8, 1, "bright-underline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.set) + " " + elements[static_cast<std::size_t>(c.element)] +
                     " " + c.look);
        compile_result r = compile_colour_sets(with_look(c.set, c.element, c.look));
        EXPECT_TRUE(r.ok) << r.line << ": " << r.error;
    }
}

// The file names are bare, so a refusal starts with screen.txt and not with a temporary path. The
// tool's path goes in through the environment and is quoted in the command, so spaces in it do not
// split it.
program_result run_tool(const std::filesystem::path& dir, const std::string& source) {
    write_file(dir / "screen.txt", source);
    return run_program("/bin/sh", {{"TOOL", QV_COLOUR_TOOL}}, "\"$TOOL\" screen.txt SCREEN\n",
                       dir.string());
}

TEST(ColourSetsTool, WritesTheCompiledFile) {
    temp_dir dir;
    const std::string source = render(eight_sets());
    program_result r = run_tool(dir.path, source);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The library compiles the same source in this process, so the tool must write exactly those
    // bytes and add nothing.
    EXPECT_EQ(read_file(dir.path / "SCREEN"), compile_colour_sets(source).bytes);
}

TEST(ColourSetsTool, RefusalNamesFileLineAndRuleAndKeepsTheOldOutput) {
    temp_dir dir;
    // Plays the result of an earlier run, which a refusal must leave alone.
    write_file(dir.path / "SCREEN", "old sets");
    program_result r = run_tool(dir.path, with_look(2, 1, "cyan on red"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.find("screen.txt:15: error: window_frame is cyan on red: frames stand on "
                         "black"),
              0u)
        << r.err;
    EXPECT_EQ(read_file(dir.path / "SCREEN"), "old sets");
    // Nor may a half-made file stay beside the output.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "SCREEN.new"));
}

} // namespace
