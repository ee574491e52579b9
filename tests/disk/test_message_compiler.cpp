// The message compiler over small sources: the exact file it lays out, the text it encodes and
// every source it must refuse; and the command-line tool around it.
#include "installer_fixture.h"
#include "run_program.h"
#include "tools/message_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::tools;
using namespace qv::test;

namespace {

using namespace std::string_literals;

// One {N} costs three characters of source but becomes two bytes of text, 02 and the letter, and
// takes no cell of the box. A test can so lengthen a record by 2 * count bytes without making any
// line wider.
std::string escapes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "{N}";
    return text;
}

// The extra text goes behind the mark of the first line, inside its text: lines_of(2, 3, "{N}")
// gives "|{N}xxx" and "|xxx". Extra text that is no escape widens that first line beyond the given
// width.
std::string lines_of(int count, int width, const std::string& extra_on_first = "") {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "|" + (i == 0 ? extra_on_first : "") + std::string(width, 'x') + "\n";
    return text;
}

// The expected file is put together by hand, byte by byte, so that a change in the layout shows
// here even if the compiler still agrees with itself.
TEST(MessageCompiler, TwoMessagesGiveTheExactFile) {
    compile_result r = compile_message_file("# two messages\n"
                                            "@0 5x1\n"
                                            "|Hello\n"
                                            "\n"
                                            "@17 3x2 flags=9\n"
                                            "|{U}ab\n"
                                            "|c\n");
    ASSERT_TRUE(r.ok) << r.line << ": " << r.error;

    // Index of 18 entries from 44 on: message 0 right after it at 44 + 90 = 134 = 86h, message
    // 17 after message 0's 9 bytes at 143 = 8Fh, "0000" for the numbers in between.
    std::string expected = "MENU"s + std::string(28, '\0');
    // The s suffix is needed on literals that hold a NUL, since a plain literal would end at it.
    // The 32 bytes of file header, the NUL with three header bytes and the eight letters of the
    // title bring the index to offset 44.
    expected += "\0\x4B\x15\x04"s + "MESSAGES";
    // An entry is four hexadecimal digits and a blank, five bytes in all, so entry n stands at 44
    // + 5 * n.
    expected += "0086 ";
    for (int n = 1; n <= 16; ++n) expected += "0000 ";
    expected += "008F ";
    // This checks the sum made by hand before the records are added: 44 + 18 * 5 = 134, the offset
    // that the entry 0086 names.
    ASSERT_EQ(expected.size(), 134u);
    // The header bytes are width, height and flags; the source gives no flags here, and the
    // default is 4.
    expected += "\0\x05\x01\x04"s + "Hello";
    // The literal is split before "c" because c is a hexadecimal digit: "\x01c" would be read as
    // the single byte 1C.
    expected += "\0\x03\x02\x09"s + "\x02Uab\x01"s + "c";
    // A record begins with the NUL that also ends the one before it, so the last record needs this
    // closing one.
    expected += '\0';
    EXPECT_EQ(r.bytes, expected);
}

// Whole files are compared, so the index must come out the same as well as the order of the
// records.
TEST(MessageCompiler, RecordsAreLaidOutInNumberOrder) {
    compile_result ordered = compile_message_file("@0 1x1\n|a\n@1 1x1\n|b\n@20 1x1\n|c\n");
    compile_result shuffled = compile_message_file("@20 1x1\n|c\n@1 1x1\n|b\n@0 1x1\n|a\n");
    ASSERT_TRUE(ordered.ok && shuffled.ok);
    EXPECT_EQ(shuffled.bytes, ordered.bytes);
}

struct text_case {
    const char* source_line; // after "|"
    std::string bytes;
};

TEST(MessageCompiler, TextIsEncodedAsScreenBytesAndTextCodes) {
    // Some expected strings are split into two literals where a b or D follows a hexadecimal
    // escape and would be taken into it. A doubled opening brace stands for one plain brace, while
    // a closing brace on its own needs no escape.
    const text_case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"café", "caf\x82"},
        {"░▒▓█", "\xB0\xB1\xB2\xDB"},
        {"►◄♥", "\x10\x11\x03"},
        {"⌂", "\x7F"},
        {"a\u00A0b", "a\xFF"
                     "b"},
        {"┌─┐│└┘", "\xDA\xC4\xBF\xB3\xC0\xD9"},
        {"{U}u{S}s{D}d{N}", "\x02Uu\x02Ss\x02"
                            "Dd\x02N"},
        {"{1}{7}{B}{F}{H}", "\x02\x31\x02\x37\x02\x42\x02\x46\x02\x48"},
        {"{{U}", "{U}"},
        {"a}b", "a}b"},
        {"  two blanks  ", "  two blanks  "},
    };
    for (const text_case& c : cases) {
        // parse_message_source hands out the records before they are laid out, so the text can be
        // compared without index and separators. The box of 20 cells has room for the longest
        // case, the 14 cells of "  two blanks  ".
        std::vector<message_record> records;
        compile_result r = parse_message_source("@20 20x1\n|"s + c.source_line + "\n", records);
        ASSERT_TRUE(r.ok) << c.source_line << ": " << r.error;
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, c.bytes) << c.source_line;
    }
}

// The source mixes a byte order mark, CR LF line ends, a comment and a blank line into the record;
// none of them may leave a byte in the text.
TEST(MessageCompiler, LinesAreJoinedByLineBreaksAndOnlyTextLinesCount) {
    std::vector<message_record> records;
    compile_result r = parse_message_source("\xEF\xBB\xBF# comment\r\n"
                                            "@30 5x4\r\n"
                                            "|one\r\n"
                                            "|\r\n"
                                            "# a comment inside the record\r\n"
                                            "\r\n"
                                            "|two\r\n"
                                            "|\r\n"
                                            "@31 5x1\n",
                                            records);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(records.size(), 2u);
    // Four text lines give three breaks: the empty second line leaves two 01 bytes in a row, and
    // the empty last line leaves one at the end.
    EXPECT_EQ(records[0].text, "one\x01\x01two\x01");
    EXPECT_EQ(records[0].flags, 4);
    // The record keeps the line of its header, counted from 1 with comments included.
    EXPECT_EQ(records[0].line, 2);
    // A header with no text line below it is accepted and gives an empty text.
    EXPECT_EQ(records[1].text, "");
}

TEST(MessageCompiler, EscapesTakeNoCellsOfTheBoxWidth) {
    EXPECT_TRUE(compile_message_file("@20 3x1\n|{U}abc{N}\n").ok);
    EXPECT_TRUE(compile_message_file("@20 3x1\n|äöü\n").ok); // one cell each, two bytes of UTF-8
    // The doubled brace counts as the one cell it shows, so "{ab" fills the three cells and "{abc"
    // on the next line is one too wide.
    EXPECT_TRUE(compile_message_file("@20 3x1\n|{{ab\n").ok);
    EXPECT_FALSE(compile_message_file("@20 3x1\n|{{abc\n").ok);
}

TEST(MessageCompiler, LargestBoxIsAccepted) {
    compile_result r = compile_message_file("@20 78x21\n" + lines_of(21, 78));
    ASSERT_TRUE(r.ok) << r.error;
}

// The source is a std::string because one case holds a NUL. The line counts from 1, with 0 for a
// fault that belongs to no line, and says is a part of the error text, not the whole.
struct refusal_case {
    const char* name;
    std::string source;
    int line;
    const char* says;
};

TEST(MessageCompiler, RefusesBadSourcesNamingTheLine) {
    // Faults in the text are reported on their text line, those of a whole record on its header; a
    // duplicate is reported at the second header. Number 20 lies above the resident messages 0 to
    // 15, which must have no gap, so a case can stand alone. The smiling face is refused because
    // its code page 437 byte is 01, the line break.
    const refusal_case cases[] = {
        {"duplicate number", "@20 5x1\n|a\n\n@20 5x1\n|b\n", 4, "defined twice (first at line 1)"},
        {"NUL in text", "@20 5x1\n|a\0b\n"s, 2, "NUL"},
        {"unknown escape", "@20 5x1\n|a\n|{X}b\n", 3, "unknown attribute escape {X}"},
        {"lower-case escape", "@20 5x1\n|{u}b\n", 2, "unknown attribute escape {u}"},
        {"long escape", "@20 5x1\n|{UU}b\n", 2, "unknown attribute escape {UU}"},
        {"unclosed escape", "@20 5x1\n|{Ub\n", 2, "not closed"},
        {"character outside code page 437", "@20 5x1\n|5 €\n", 2, "U+20AC"},
        {"glyph of the line-break code", "@20 5x1\n|☺\n", 2, "U+263A"},
        {"tab", "@20 5x1\n|a\tb\n", 2, "control character U+0009"},
        {"raw text code", "@20 5x1\n|a\x02U\n", 2, "control character U+0002"},
        {"broken UTF-8", "@20 5x1\n|\xC3(\n", 2, "UTF-8"},
        {"overlong UTF-8", "@20 5x1\n|\xC0\xA0\n", 2, "UTF-8"},
        {"UTF-8 cut at the end", "@20 5x1\n|ab\xE2\x96", 2, "UTF-8"},
        {"box too wide", "@20 79x1\n|a\n", 1, "too large"},
        {"box too high", "@20 10x22\n|a\n", 1, "too large"},
        {"box width 0", "@20 0x1\n", 1, "at least 1"},
        {"flags 0", "@20 5x1 flags=0\n", 1, "flags"},
        {"flags above a byte", "@20 5x1 flags=256\n", 1, "flags"},
        {"number too large", "@40000 5x1\n", 1, "above 32767"},
        {"header without size", "@20\n", 1, "record header"},
        {"header with blank size", "@20 5 1\n", 1, "record header"},
        {"header without number", "@ 5x1\n", 1, "record header"},
        {"header with trailing words", "@20 5x1 wide\n", 1, "record header"},
        {"negative number", "@-1 5x1\n", 1, "record header"},
        {"text before any header", "|a\n@20 5x1\n", 1, "before the first record"},
        {"line without a mark", "@20 5x1\nplain\n", 2, "must begin with"},
        {"line wider than the box", "@20 3x2\n|abc\n|abcd\n", 3, "wider than the box (3)"},
        {"more lines than the box", "@20 3x2\n|a\n|b\n|c\n", 4, "more lines"},
        {"gap among the resident messages", "@0 3x1\n|a\n@2 3x1\n|b\n", 3, "message 1 is missing"},
        {"resident messages without 0", "@1 3x1\n|a\n", 1, "message 0 is missing"},
        {"record beyond the message buffer", "@20 78x21\n" + lines_of(21, 78, escapes(42)), 1,
         "1747 bytes"},
        {"empty source", "# nothing\n", 0, "no messages"},
    };
    for (const refusal_case& c : cases) {
        compile_result r = compile_message_file(c.source);
        EXPECT_FALSE(r.ok) << c.name;
        // A refusal must not hand out a half-built file.
        EXPECT_TRUE(r.bytes.empty()) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name << ": " << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.name << ": " << r.error;
    }
}

// Text is well-formed UTF-8: the longer forms of a code page 437 character and surrogates are
// refused on the line they stand on, as any other broken UTF-8.
TEST(MessageCompiler, RefusesOverlongFormsAndSurrogatesNamingTheLine) {
    // The first three decode to characters that code page 437 has (U+00C7, U+2591 and U+0041), so
    // a decoder that looked just at the resulting value would let them through. The others lie at
    // both ends of the surrogates, D800 and DFFF, and at 110000, one past the last code point.
    const refusal_case cases[] = {
        {"C-cedilla in three bytes", "@20 5x1\n|a\xE0\x83\x87\n", 2, "UTF-8"},
        {"light shade in four bytes", "@20 5x2\n|a\n|\xF0\x82\x96\x91\n", 3, "UTF-8"},
        {"'A' in two bytes", "@20 5x1\n|\xC1\x81\n", 2, "UTF-8"},
        {"a surrogate", "@20 5x1\n|\xED\xA0\x80\n", 2, "UTF-8"},
        {"the last surrogate", "@20 5x1\n|b\xED\xBF\xBF\n", 2, "UTF-8"},
        {"above U+10FFFF", "@20 5x1\n|\xF4\x90\x80\x80\n", 2, "UTF-8"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        compile_result r = compile_message_file(c.source);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.line, c.line) << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
    // The same character in its two-byte form passes, which shows that the form was refused above
    // and not the character.
    EXPECT_TRUE(compile_message_file("@20 5x1\n|a\xC3\x87\n").ok); // the well-formed C-cedilla
}

// 21 lines of 78 characters and 20 line breaks take 1658 bytes; with the header and both
// separators a record has 1663, so 41 escapes (82 bytes) fill the 1745-byte buffer exactly.
TEST(MessageCompiler, RecordOfExactlyTheMessageBufferIsAccepted) {
    // The escapes take no cells, so the first line still fits the 78 columns. One escape more
    // makes 1747 bytes, the case refused in the table above.
    compile_result r = compile_message_file("@20 78x21\n" + lines_of(21, 78, escapes(41)));
    ASSERT_TRUE(r.ok) << r.error;
}

// Message 13000's index entry ends the index at 44 + 5 * 13001 = 65049; message 0 of 486 bytes
// (seven lines of 68 characters and six breaks) then puts message 13000 at 65535, the last
// offset four hexadecimal digits can name. One character more pushes it out of reach.
TEST(MessageCompiler, RecordsMustBeginInTheFirst64KB) {
    std::string last = "@13000 1x1\n|z\n";
    // The box is one cell wider than the lines, so the extra character below still fits it and the
    // offset alone causes the refusal.
    compile_result fits = compile_message_file("@0 69x7\n" + lines_of(7, 68) + last);
    ASSERT_TRUE(fits.ok) << fits.error;
    EXPECT_EQ(fits.bytes.substr(44 + 5 * 13000, 5), "FFFF ");
    EXPECT_EQ(fits.bytes.substr(65535, 5), "\0\x01\x01\x04z"s);

    compile_result beyond = compile_message_file("@0 69x7\n" + lines_of(7, 68, "x") + last);
    EXPECT_FALSE(beyond.ok);
    EXPECT_EQ(beyond.line, 9);
    EXPECT_NE(beyond.error.find("65536"), std::string::npos) << beyond.error;
}

TEST(MessageCompiler, ResidentMessagesMustFitTheirTenThousandBytes) {
    std::string source;
    // Any one of these records is acceptable by itself; just their sum breaks the limit.
    for (int n = 0; n <= 15; ++n) source += "@" + std::to_string(n) + " 78x21\n" + lines_of(21, 78);
    compile_result r = compile_message_file(source);
    EXPECT_FALSE(r.ok);
    // Each record holds 1662 bytes: messages 0-5 and the closing separator take 9973, message 6
    // passes the limit. Its header is line 1 + 6 * 22.
    EXPECT_EQ(r.line, 133) << r.error;
    // The range ends at the first message that passes the limit, not at 15.
    EXPECT_NE(r.error.find("messages 0-6"), std::string::npos) << r.error;
}

// The tool takes its paths as arguments; a shell reading its commands from standard input
// passes them.
program_result run_tool(const std::filesystem::path& dir, const std::string& source) {
    write_file(dir / "menu.txt", source);
    return run_program("/bin/sh", {{"TOOL", QV_MESSAGE_TOOL}}, "\"$TOOL\" menu.txt MENU.WD\n",
                       dir.string());
}

TEST(MessageTool, WritesTheCompiledFile) {
    temp_dir dir;
    const std::string source = "@0 5x1\n|Hello\n@350 6x1\n|^ mark\n";
    program_result r = run_tool(dir.path, source);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The layout is tested above; here the tool must write just the bytes the compiler returns for
    // the same source.
    EXPECT_EQ(read_file(dir.path / "MENU.WD"), compile_message_file(source).bytes);
}

TEST(MessageTool, RefusalNamesFileAndLineAndKeepsTheOldOutput) {
    temp_dir dir;
    // An output from an earlier run must survive a source that does not compile.
    write_file(dir.path / "MENU.WD", "old file");
    program_result r = run_tool(dir.path, "@20 5x1\n|a\n|{Q}\n");
    EXPECT_EQ(r.exit_code, 1);
    // Position 0 is demanded, so nothing may be printed before the file name and line.
    EXPECT_EQ(r.err.find("menu.txt:3: error: unknown attribute escape {Q}"), 0u) << r.err;
    EXPECT_EQ(read_file(dir.path / "MENU.WD"), "old file");
    // No partly written file may stay beside the old one either.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "MENU.WD.new"));
}

TEST(MessageTool, MissingSourceIsAnError) {
    temp_dir dir;
    // run_tool is not used because it would write a source first; this directory stays empty, so
    // the tool finds nothing to read.
    program_result r = run_program("/bin/sh", {{"TOOL", QV_MESSAGE_TOOL}},
                                   "\"$TOOL\" none.txt MENU.WD\n", dir.path.string());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("none.txt: cannot be read"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path / "MENU.WD"));
}

} // namespace
