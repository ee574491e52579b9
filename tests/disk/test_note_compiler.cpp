// The note compiler over small sources: the exact window-data file it lays out, the text it
// encodes, every source it must refuse with the rule broken; and the command-line tool.
#include "installer_fixture.h"
#include "run_program.h"
#include "tools/note_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qv::tools;
using namespace qv::test;

namespace {

using namespace std::string_literals;

// Checks the note compiler at two levels. The first tests call compile_note_file in process and
// compare its bytes: a 32-byte header with the settings name padded by zeros, then for each window
// a zero byte, width, height, flags and text, and at the end a closing zero. A table of broken
// sources then checks the line and the rule named by each refusal. The NoteTool tests run the
// built tool through a shell and look at its exit status, standard error and output file.
const std::string norm_header = "NORM"s + std::string(28, '\0');

TEST(NoteCompiler, TwoWindowsGiveTheExactFile) {
    compile_result r = compile_note_file("# two notes\n"
                                         "@settings NORM\n"
                                         "\n"
                                         "@window 5x3\n"
                                         "|ab\n"
                                         "|\n"
                                         "|c\n"
                                         "@window 3x1 flags=9\n"
                                         "|xyz\n");
    ASSERT_TRUE(r.ok) << r.line << ": " << r.error;
    // A window without flags= gets the flags byte 4. The lines "ab", "" and "c" are joined by two
    // 01 bytes, so the empty line shows as two in a row. "c" is a literal of its own because \x01c
    // would be read as one hex escape, and the s suffix keeps zero bytes that a plain literal
    // would lose.
    EXPECT_EQ(r.bytes, norm_header + "\0\x05\x03\x04"s + "ab\x01\x01" + "c" + "\0\x03\x01\x09"s +
                           "xyz" + "\0"s);
}

TEST(NoteCompiler, NoWindowsGiveTheSmallestFile) {
    compile_result r = compile_note_file("@settings TEMP\n");
    ASSERT_TRUE(r.ok) << r.error;
    // The closing zero is written even when no window comes before it: 4 name bytes + 28 zeros + 1
    // = 33.
    EXPECT_EQ(r.bytes, "TEMP"s + std::string(28, '\0') + "\0"s);
    EXPECT_EQ(r.bytes.size(), 33u);
}

TEST(NoteCompiler, WindowWithoutLinesHasAnEmptyText) {
    compile_result r = compile_note_file("@settings A\n@window 4x2\n@window 1x1\n|z\n");
    ASSERT_TRUE(r.ok) << r.error;
    // The 4x2 window has no text, so its size and flags are followed at once by the zero that
    // begins the 1x1 window.
    EXPECT_EQ(r.bytes, "A"s + std::string(31, '\0') + "\0\x04\x02\x04"s + "\0\x01\x01\x04z\0"s);
}

struct text_case {
    const char* line; // after "|"
    std::string bytes;
};

TEST(NoteCompiler, TextIsEncodedAsScreenBytes) {
    // The £10 literal is split after \x9C because the digits 1 and 0 would otherwise extend the
    // hex escape. The house sign gives byte 7F, although a raw 7F in the source is refused as a
    // control character.
    const text_case cases[] = {
        {"plain text", "plain text"},
        {"£10 and ½ lb", "\x9C"
                         "10 and \xAB lb"},
        {"√ done", "\xFB done"},
        {"──┼──", "\xC4\xC4\xC5\xC4\xC4"},
        {"{U}not an escape", "{U}not an escape"},
        {"café", "caf\x82"},
        {"⌂", "\x7F"},
        {"  indented  ", "  indented  "},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.line);
        compile_result r = compile_note_file("@settings NORM\n@window 20x1\n|"s + c.line + "\n");
        ASSERT_TRUE(r.ok) << r.error;
        // Cuts the text out of the file: 36 skips the 32-byte header and the window's four leading
        // bytes, and 37 also leaves off the closing zero. "plain text" makes a file of 47 bytes,
        // so 10 are compared.
        EXPECT_EQ(r.bytes.substr(36, r.bytes.size() - 37), c.bytes);
    }
}

TEST(NoteCompiler, CrLfLineEndsAndAByteOrderMarkAreRead) {
    compile_result lf = compile_note_file("@settings NORM\n@window 2x2\n|ab\n|c\n");
    // The first three bytes are the UTF-8 byte order mark. Left in place it would keep the first
    // line from beginning with @, and a kept carriage return would make "ab" three characters in a
    // window 2 wide.
    compile_result crlf =
        compile_note_file("\xEF\xBB\xBF@settings NORM\r\n@window 2x2\r\n|ab\r\n|c\r\n");
    ASSERT_TRUE(lf.ok && crlf.ok) << crlf.error;
    EXPECT_EQ(crlf.bytes, lf.bytes);
}

// The largest window the rules allow: 78 x 21, every line full.
TEST(NoteCompiler, LargestWindowIsAccepted) {
    std::string source = "@settings NORM\n@window 78x21 flags=255\n";
    for (int i = 0; i < 21; ++i) source += "|" + std::string(78, 'x') + "\n";
    compile_result r = compile_note_file(source);
    ASSERT_TRUE(r.ok) << r.error;
    // Header, window bytes, 21 full lines, the 20 separators between them and the closing zero: 32
    // + 4 + 1638 + 20 + 1 = 1695.
    EXPECT_EQ(r.bytes.size(), 32u + 4 + 21 * 78 + 20 + 1);
}

struct refusal_case {
    const char* name;
    std::string source;
    // Counted from 1; 0 when the fault belongs to the source as a whole, as with a settings name
    // that is nowhere given.
    int line;
    const char* error; // a part of the refusal
};

TEST(NoteCompiler, BrokenSourcesAreRefusedNamingTheRule) {
    const std::string head = "@settings NORM\n";
    // The NUL case needs its s suffix, or the source would end at the zero byte. U+263A does have
    // a code page 437 place, byte 01, but that byte separates lines in the text and so cannot
    // stand for a character.
    const refusal_case cases[] = {
        {"no settings name", "@window 3x1\n|abc\n", 0, "gives no settings name"},
        {"settings name twice", head + "@window 3x1\n@settings NORM\n", 3,
         "the settings name is given twice (first at line 1)"},
        {"settings name of nine characters", "@settings NINECHARS\n", 1,
         "a settings name is 1-8 of A-Z"},
        {"settings name in lower case", "@settings norm\n", 1, "a settings name is 1-8 of A-Z"},
        {"settings name with a dot", "@settings NORM.LA\n", 1, "a settings name is 1-8 of A-Z"},
        {"settings line without a name", "@settings\n", 1, "@settings <name>"},
        {"settings name run on", "@settingsNORM\n", 1, "@settings <name>"},
        {"window line without a size", head + "@window\n", 2, "@window <width>x<height>"},
        {"window size with blanks", head + "@window 5 x 2\n", 2, "@window <width>x<height>"},
        {"window run on", head + "@window5x2\n", 2, "@window <width>x<height>"},
        {"misspelt flags", head + "@window 5x2 flag=3\n", 2, "[flags=<n>]"},
        {"text after the flags", head + "@window 5x2 flags=3 x\n", 2, "[flags=<n>]"},
        {"width 0", head + "@window 0x2\n", 2, "at least 1 wide and 1 high"},
        {"height 0", head + "@window 5x0\n", 2, "at least 1 wide and 1 high"},
        {"width 79", head + "@window 79x2\n", 2, "window 79x2 is too large"},
        {"height 22", head + "@window 5x22\n", 2, "at most 78x21"},
        {"flags 0", head + "@window 5x2 flags=0\n", 2, "flags are 1-255"},
        {"flags 256", head + "@window 5x2 flags=256\n", 2, "flags are 1-255"},
        {"text before a window", head + "|stray\n", 2, "text before the first window line"},
        {"a line of no kind", head + "@window 5x2\nhello\n", 3, "a line must begin with"},
        {"line wider than the window", head + "@window 5x2\n|abcdef\n", 3,
         "line of 6 characters is wider than its window (5)"},
        {"more lines than the height", head + "@window 5x2\n|a\n|b\n|c\n", 5,
         "more lines than the window is high (2)"},
        {"tab", head + "@window 9x1\n|a\tb\n", 3, "control character U+0009"},
        {"DEL", head + "@window 9x1\n|a\x7F\n", 3, "control character U+007F"},
        {"NUL", head + "@window 9x1\n|a\0b\n"s, 3, "NUL byte"},
        {"malformed UTF-8", head + "@window 9x1\n|a\xC3(\n", 3, "not valid UTF-8"},
        {"overlong UTF-8", head + "@window 9x1\n|\xC0\xAF\n", 3, "not valid UTF-8"},
        {"UTF-8 cut short", head + "@window 9x1\n|\xE2\x82", 3, "not valid UTF-8"},
        {"character outside code page 437", head + "@window 9x1\n|\xE2\x82\xAC\n", 3,
         "U+20AC has no code page 437 byte"},
        {"glyph of a text code", head + "@window 9x1\n|\xE2\x98\xBA\n", 3,
         "U+263A has no code page 437 byte usable in text"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        compile_result r = compile_note_file(c.source);
        EXPECT_FALSE(r.ok);
        // A refusal must not hand back the part compiled before the fault.
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_EQ(r.line, c.line) << r.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

// Both file names are relative, so the script has to run in dir, and messages name plain
// "note.txt". The tool's path goes in through the environment and is quoted in the script, so
// blanks in it do no harm.
program_result run_tool(const std::filesystem::path& dir, const std::string& source) {
    write_file(dir / "note.txt", source);
    return run_program("/bin/sh", {{"TOOL", QV_NOTE_TOOL}}, "\"$TOOL\" note.txt NOTE.WD\n",
                       dir.string());
}

TEST(NoteTool, WritesTheCompiledFile) {
    temp_dir dir;
    const std::string source = "@settings NORM\n@window 10x2\n|Milk\n|Bread\n";
    program_result r = run_tool(dir.path, source);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The expected bytes come from the same compiler called in process, so this checks the tool's
    // reading and writing, not the encoding.
    EXPECT_EQ(read_file(dir.path / "NOTE.WD"), compile_note_file(source).bytes);
}

TEST(NoteTool, RefusalNamesFileLineAndRuleAndKeepsTheOldOutput) {
    temp_dir dir;
    write_file(dir.path / "NOTE.WD", "old notes");
    program_result r = run_tool(dir.path, "@settings NORM\n@window 90x2\n");
    EXPECT_EQ(r.exit_code, 1);
    // Position 0 is required: the message must open with file and line, with nothing before it.
    EXPECT_EQ(r.err.find("note.txt:2: error: window 90x2 is too large"), 0u) << r.err;
    EXPECT_EQ(read_file(dir.path / "NOTE.WD"), "old notes");
    // No file of this name may stay beside the output after a refusal.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "NOTE.WD.new"));
}

// No note.txt is written here, so the usage message must come from the argument count and not from
// a failed read. Status 2 sets this apart from a refused source, which gives 1.
TEST(NoteTool, WrongArgumentsAreRefused) {
    temp_dir dir;
    program_result r =
        run_program("/bin/sh", {{"TOOL", QV_NOTE_TOOL}}, "\"$TOOL\" note.txt\n", dir.path.string());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage: make_note_file SOURCE OUTPUT"), std::string::npos) << r.err;
}

} // namespace
