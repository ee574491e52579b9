// The exporters and importers of quorvel-notes as pure functions: what each format holds, the
// bytes a window-data file gets, where a refused character stands, and the reading of damaged
// window-data files with the installer's repairs.
#include "px_file_builder.h"

#include "notes/edit_text.h"
#include "notes/json_notes.h"
#include "notes/markdown_notes.h"
#include "notes/note_io.h"
#include "notes/text_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv::notes;
using namespace qv::test;

namespace {

// Imports a text that must be accepted and gives back the bytes of its window-data file. The check
// is EXPECT, not ASSERT, because ASSERT returns without a value and so cannot stand in a function
// that returns a string. After a refused import the comparison in the caller still runs and may
// fail as a second message.
std::string wd_of_text(const std::string& text) {
    note_file file;
    input_error error;
    EXPECT_TRUE(import_text(text, file, error))
        << error.line << ":" << error.column << " " << error.message;
    return window_data_file(file);
}

TEST(TextNotes, NotesAreSeparatedByTwoEmptyLines) {
    // One empty line stays inside a note; two or more end it; empty lines around the notes and
    // a CR before a newline are dropped; every note gets 38 x 10, flags 4 and the name NORM.
    const std::string expected = settings_header("NORM") + window(38, 10, 4, "Shopping\1\1bread") +
                                 window(38, 10, 4, "\xE0 \x9C\xAB \xFB") +
                                 window(38, 10, 4, "  last") + nul;
    // One empty line between "Shopping" and "bread" becomes two line-break bytes, \1\1, inside the
    // first note. The two empty lines after "bread" and the three after the root sign each end a
    // note. The blanks before "last" belong to its text and stay.
    EXPECT_EQ(wd_of_text("Shopping\n\nbread\n\n\nα £½ √\n\n\n\n  last\n"), expected);
    EXPECT_EQ(wd_of_text("\n\nShopping\r\n\r\nbread\r\n\r\n\r\nα £½ √\n\n\n  last"), expected);
    // A text without notes still makes a whole file: the 32-byte header and the final NUL, with no
    // window between them.
    EXPECT_EQ(wd_of_text(""), settings_header("NORM") + nul);
    EXPECT_EQ(wd_of_text("\xEF\xBB\xBFShopping\n\nbread\n\n\n\xCE\xB1 \xC2\xA3\xC2\xBD "
                         "\xE2\x88\x9A\n\n\n  last\n"),
              expected)
        << "a byte-order mark first is dropped";
}

TEST(TextNotes, TextTheFormatHoldsComesBackUnchanged) {
    // Each accepted text already stands in the form export_text writes: two empty lines between
    // notes and one newline at the end. Extra empty lines or a CR would be dropped on import, and
    // the comparison would fail without any loss in the notes.
    const char* texts[] = {
        "one note\n",
        "a\nb\n\n\nc\n",
        "line\n\nafter one empty line\n\n\nsecond note\n",
        "  indented\ttab?\n",
        "Box ┌──┐ │ │ └──┘ ░▒▓ ♥♦♣♠ ⌂ \u00A0end\n",
        "trailing blanks   \n\n\n   \n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        note_file file;
        input_error error;
        // The tab case is refused, so there is nothing to export and the loop goes on. Two blanks
        // and the eight letters of "indented" put the tab in column 11.
        if (std::string(text).find('\t') != std::string::npos) {
            EXPECT_FALSE(import_text(text, file, error)) << "a tab is no character of the screen";
            EXPECT_EQ(error.line, 1U);
            EXPECT_EQ(error.column, 11U);
            continue;
        }
        ASSERT_TRUE(import_text(text, file, error)) << error.message;
        EXPECT_EQ(export_text(file), text);
    }
}

// One input that must be refused and the place the error must name. Lines and columns count from
// 1, and columns count characters, not bytes. The text and the JSON tests share it.
struct refusal_case {
    const char* name;
    std::string input;
    std::size_t line, column;
};

TEST(TextNotes, RefusedCharacterIsNamedByLineAndColumn) {
    const refusal_case cases[] = {
        {"euro sign", "fine\nprice 5 €\n", 2, 9},
        {"smiley, the glyph of the line-break byte", "☺", 1, 1},
        {"escape glyph", "a\n\n\nok ☻", 4, 4},
        {"control character", "bell\x07", 1, 5},
        {"bad UTF-8", "ab\xC3(", 1, 3},
        {"character after wide ones counts once", "½½½€", 1, 4},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        note_file file;
        input_error error;
        EXPECT_FALSE(import_text(c.input, file, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        EXPECT_FALSE(error.message.empty());
    }
}

// Builds notes with the values hardest to carry through another format: header bytes after the
// name, sizes and flags at 1 and 255, an empty text, and escapes with unusual letters or none.
note_file sample_with_escapes() {
    note_file file;
    set_settings_name(file, "WORK");
    // "WORK" takes bytes 0 to 3 and its NUL byte 4, so this is the second byte after the name's
    // end. Byte 31 below is the last of the header.
    file.header[6] = 7; // a byte after the name's NUL that the installer keeps
    file.header[31] = 0xFF;
    file.windows.push_back({40, 12, 5, "plain \2Bbold\2N rest\1second line"});
    // An escape byte with no letter after it. JSON can hold it only here, at the end of the text;
    // inside a text import_json refuses an escape without a letter.
    file.windows.push_back({255, 1, 255, "ends in an escape\2"});
    // The letters after these escapes are a line break, another escape byte, the digit 7 and a
    // byte above 127. The literal is split before the 7 because "\27" would be read as one octal
    // character.
    file.windows.push_back({8, 1, 4,
                            "letters \2\1 and \2\2 and \2"
                            "7 and \2\xB0"});
    file.windows.push_back({38, 10, 4, ""});
    file.windows.push_back({1, 255, 1, "\xFF\x7F\x03\x1F"});
    return file;
}

TEST(JsonNotes, WindowDataComeBackByteForByte) {
    const note_file file = sample_with_escapes();
    const std::string json = export_json(file);
    note_file back;
    input_error error;
    ASSERT_TRUE(import_json(json, back, error))
        << error.line << ":" << error.column << " " << error.message << "\n"
        << json;
    // The notes are compared as finished files, so header, sizes, flags, texts and the final NUL
    // are all covered by one check.
    EXPECT_EQ(window_data_file(back), window_data_file(file));
    // The text member holds the text without its escapes and with \1 as a newline. Each escape
    // stands apart with its position in that shortened text: B at 6 after "plain ", N at 10 after
    // "plain bold", although N stands at byte 12 of the original.
    EXPECT_NE(json.find("\"text\": \"plain bold rest\\nsecond line\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"escapes\": [{\"at\": 6, \"letter\": \"B\"}, {\"at\": 10, "
                        "\"letter\": \"N\"}]"),
              std::string::npos)
        << json;
    // The list begins at byte 5, right after the name's NUL: first an untouched 0, then the 7 set
    // in the sample.
    EXPECT_NE(json.find("\"header_after_name\": [0, 7"), std::string::npos) << json;
}

TEST(JsonNotes, MissingNumbersTakeTheDefaults) {
    note_file file;
    input_error error;
    // The first window names no number and gets 38, 10 and 4. The second names only its width, so
    // the defaults fill in member by member, not window by window.
    ASSERT_TRUE(
        import_json(R"({"windows": [{"text": "a\nb"}, {"width": 20, "text": "x"}]})", file, error))
        << error.message;
    EXPECT_EQ(window_data_file(file),
              settings_header("NORM") + window(38, 10, 4, "a\1b") + window(20, 10, 4, "x") + nul);
}

TEST(JsonNotes, BadInputIsRefusedWhereItStands) {
    // The column is where the offending value begins: the number itself for a bad width, the
    // opening quote for a long name, the opening brace for a bad escape. A misspelt member is
    // reported at its value too, column 24. An unclosed input is reported one past its 13
    // characters, and of 40 opening brackets the 34th is refused.
    const refusal_case cases[] = {
        {"character code page 437 lacks", "{\"windows\": [\n  {\"text\": \"ok €\"}]}", 2, 16},
        {"escaped character it lacks", "{\"windows\": [{\"text\": \"\\u20AC\"}]}", 1, 24},
        {"width 0", "{\"windows\": [{\"width\": 0}]}", 1, 24},
        {"height above 255", "{\"windows\": [{\"height\": 256}]}", 1, 25},
        {"misspelt member", "{\"windows\": [{\"widht\": 40}]}", 1, 24},
        {"name too long", "{\"settings_name\": \"NINECHARS\"}", 1, 19},
        {"escape outside the text",
         "{\"windows\": [{\"text\": \"ab\", \"escapes\": [{\"at\": 3}]}]}", 1, 41},
        {"escapes out of order",
         "{\"windows\": [{\"text\": \"ab\", \"escapes\": [{\"at\": 2, \"letter\": \"B\"}, "
         "{\"at\": 1, \"letter\": \"N\"}]}]}",
         1, 67},
        {"letterless escape inside the text",
         "{\"windows\": [{\"text\": \"ab\", \"escapes\": [{\"at\": 1}]}]}", 1, 41},
        {"not closed", "{\"windows\": [", 1, 14},
        {"nested too deeply", std::string(40, '[') + std::string(40, ']'), 1, 34},
        {"NUL in a text", "{\"windows\": [{\"text\": \"a\\u0000\"}]}", 1, 25},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        note_file file;
        input_error error;
        EXPECT_FALSE(import_json(c.input, file, error));
        EXPECT_EQ(error.line, c.line) << error.message;
        EXPECT_EQ(error.column, c.column) << error.message;
    }
}

TEST(MarkdownNotes, EmphasisStandsForTheEscapesThatHaveOne) {
    note_file file;
    set_settings_name(file, "NORM");
    // B and H open strong and emphasis, and N closes whichever is open. The rest are characters
    // Markdown would take as markup, at places where they would count. The literal is split before
    // "12" because "\112" would be a single octal character.
    file.windows.push_back({40, 12, 4,
                            "plain \2Bbold\2N and \2Hreverse\2N\1*stars* _x_\1# not "
                            "a heading\1\1- no list\1"
                            "12. no number\1back\\slash"});
    // Escape 7 has no Markdown counterpart, so it is lost on export. This window therefore cannot
    // come back whole, and its text is checked below without the escape.
    file.windows.push_back({38, 10, 4,
                            "\2"
                            "7colour dropped"});
    const std::string md = export_markdown(file, "NOTE.WD");
    // A line break inside a paragraph is written as a backslash and a newline, while two in a row
    // become an empty line without a backslash. Stars, underscores, a leading # or -, the dot
    // after a leading number and the backslash itself get a backslash, so import reads them as
    // text.
    EXPECT_EQ(md, "# NOTE.WD\n\nSettings name: NORM\n\n"
                  "## Window 1: 40 x 12, flags 4\n\n"
                  "plain **bold** and *reverse*\\\n"
                  "\\*stars\\* \\_x\\_\\\n"
                  "\\# not a heading\n"
                  "\n"
                  "\\- no list\\\n"
                  "12\\. no number\\\n"
                  "back\\\\slash\n\n"
                  "## Window 2: 38 x 10, flags 4\n\n"
                  "colour dropped\n\n");
    note_file back;
    input_error error;
    ASSERT_TRUE(import_markdown(md, back, error)) << error.message;
    ASSERT_EQ(back.windows.size(), 2U);
    EXPECT_EQ(back.windows[0].text, file.windows[0].text);
    EXPECT_EQ(back.windows[1].text, "colour dropped");
    EXPECT_EQ(window_data_file(back).substr(0, 32), settings_header("NORM"));
}

TEST(MarkdownNotes, TextsWithoutEscapesComeBackExactly) {
    note_file file;
    set_settings_name(file, "ABC");
    file.windows.push_back({38, 10, 4, ""});
    // Line breaks at either end are the ones a Markdown reader would drop as empty lines around a
    // paragraph, yet they belong to the text.
    file.windows.push_back({20, 5, 4, "\1\1starts and ends empty\1\1"});
    // This text looks just like the heading that starts a window. Unless export marks it as text,
    // import would begin another window here.
    file.windows.push_back({60, 15, 7, "## Window 3: 1 x 1, flags 1"});
    note_file back;
    input_error error;
    ASSERT_TRUE(import_markdown(export_markdown(file, "X.WD"), back, error)) << error.message;
    EXPECT_EQ(window_data_file(back), window_data_file(file));
}

struct reading_case {
    const char* name;
    std::string file;
    std::string expected; // the window-data file as the installer holds it after the load
    std::size_t repairs;
};

TEST(WindowDataReading, DamagedFilesAreReadAsTheInstallerMendsThem) {
    // Each window begins with a NUL, then width, height and flags. A name of nine characters is
    // replaced by "TEMP" and its NUL, which cover only the first five bytes, so "HARS" stays
    // behind. An X where the first NUL belongs becomes a NUL. After two NULs in a row, the second
    // NUL and "ta" give way to 8, 1 and 4, which leaves "il" as the text.
    const reading_case cases[] = {
        {"sound", settings_header("NORM") + window(38, 10, 4, "a") + nul,
         settings_header("NORM") + window(38, 10, 4, "a") + nul, 0},
        {"header alone: no window, the final NUL added", settings_header("NORM"),
         settings_header("NORM") + nul, 1},
        {"name of nine characters",
         "NINECHARS" + std::string(3, '\0') + "kept" + std::string(16, '\0') +
             window(38, 10, 4, "a") + nul,
         "TEMP" + nul + "HARS" + std::string(3, '\0') + "kept" + std::string(16, '\0') +
             window(38, 10, 4, "a") + nul,
         1},
        {"first data byte X",
         settings_header("NORM") + "X" + std::string("\x26\x0A\x04") + "ab" + nul,
         settings_header("NORM") + window(38, 10, 4, "ab") + nul, 1},
        {"two NULs in a row",
         settings_header("NORM") + window(38, 10, 4, "a") + nul + nul + "tail" + nul,
         settings_header("NORM") + window(38, 10, 4, "a") + nul + "\x08\x01\x04" + "il" + nul, 1},
    };
    for (const reading_case& c : cases) {
        SCOPED_TRACE(c.name);
        const note_reading r = read_window_data(c.file);
        ASSERT_FALSE(r.refused) << r.refusal;
        EXPECT_EQ(window_data_file(r.file), c.expected);
        EXPECT_EQ(r.repairs.size(), c.repairs);
    }
}

TEST(WindowDataReading, FilesTheInstallerRefusesAreRefused) {
    // One byte short of a header is refused, while the bare 32-byte header in the test above is
    // read and mended.
    EXPECT_TRUE(read_window_data(std::string(31, 'N')).refused);
    // Window data one byte short of the store's room load; of the room itself, not.
    const std::string text_short(default_store_capacity - 6, 'x');
    EXPECT_FALSE(
        read_window_data(settings_header("NORM") + window(38, 10, 4, text_short) + nul).refused);
    const note_reading full =
        read_window_data(settings_header("NORM") + window(38, 10, 4, text_short + "x") + nul);
    EXPECT_TRUE(full.refused);
    EXPECT_NE(full.refusal.find("1 byte more than the 71679"), std::string::npos) << full.refusal;
}

TEST(WindowDataReading, ImportRefusesWhatTheInstallerCouldNotLoad) {
    note_file file;
    file.windows.push_back({38, 10, 4, std::string(default_store_capacity - 6, 'x')});
    EXPECT_EQ(too_large_for_store(file), "");
    // An empty answer above means the notes fit, at exactly 71679 bytes. This window adds 4 bytes
    // and a text of 9, hence 71692 and 13 too many.
    file.windows.push_back({38, 10, 4, std::string(9, 'y')});
    EXPECT_NE(too_large_for_store(file).find("71692 bytes, 13 bytes more than the 71679"),
              std::string::npos)
        << too_large_for_store(file);
}

// The kind of a file comes from its content alone: the disk's settings files, a text and a
// header of another kind are none, whatever they are named.
TEST(FileKinds, ContentDecides) {
    const std::string header = settings_header("NORM");
    const std::string nameless(32, '\0');
    struct kind_case {
        const char* name;
        std::string bytes;
        bool whole;
        file_kind kind;
    };
    // The byte after the 32-byte header decides most cases: it must be a NUL unless the file ends
    // there. A header whose name has no NUL counts only if the file also ends in one. The shopping
    // text is longer than a header, so it is turned down for its content and not for its length.
    const kind_case cases[] = {
        {"PX argument line", "ARGS: 80\r\n", true, file_kind::px},
        {"PX without it", "not the usual front\x1D", true, file_kind::none},
        {"window data", header + nul, true, file_kind::window_data},
        {"header alone", header, true, file_kind::window_data},
        {"header alone, name too long", std::string(32, 'N'), true, file_kind::none},
        {"long name, final NUL", std::string(32, 'N') + nul + "\x26\x0A\x04x" + nul, true,
         file_kind::window_data},
        {"long name, no final NUL yet", std::string(32, 'N') + nul + "x", false, file_kind::none},
        {"first data byte not NUL", header + "X" + nul, true, file_kind::none},
        {"settings record", nameless + "\xD1\x06\x01" + nul, true, file_kind::none},
        {"text", "Shopping list\nBread, milk, eggs, butter, cheese, more\n", true, file_kind::none},
        {"shorter than a header", "NORM", true, file_kind::none},
        {"empty", "", true, file_kind::none},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kind_of_content(c.bytes, c.whole), c.kind);
    }
}

} // namespace

namespace {

// The editor's form of a window text: the markers where they give the escape back, braces
// elsewhere, and every text back byte for byte.
TEST(EditForm, MarkersWhereTheyGiveTheEscapeBackAndEveryTextWhole) {
    struct form_case {
        std::string text;
        std::string form;
    };
    // The form ends in one newline that is not part of the text, so an empty text gives "\n" and a
    // single line break "\n\n". Only the opening brace of "{x}" needs a backslash. An escape
    // without a letter becomes an empty pair of braces.
    const form_case cases[] = {
        {"plain\1two lines", "plain\ntwo lines\n"},
        {"a \2Bbold\2N word", "a **bold** word\n"},
        {"\2Hreverse\2N", "*reverse*\n"},
        {"\2Bx\2B", "**x{B}\n"},       // B while strong reads back as N: braces
        {"\2N", "{N}\n"},              // N with nothing open
        {"\2Hx\2Bboth", "*x**both\n"}, // B while em opens strong
        {"a \2B b", "a {B} b\n"},      // a marker between blanks would read as stars
        {"\2B\2H", "**{H}\n"},         // two markers in a row would make one run
        {"\2Ucolour\2N \2"
         "7seven",
         "{U}colour{N} {7}seven\n"},
        {"stars * and \\ and {x}", "stars \\* and \\\\ and \\{x}\n"},
        {"ends in an escape\2", "ends in an escape{}\n"},
        {"", "\n"},
        {"\1", "\n\n"},
    };
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.form);
        std::string form;
        ASSERT_TRUE(edit_form(c.text, form));
        EXPECT_EQ(form, c.form);
        std::string back;
        input_error error;
        ASSERT_TRUE(read_edit_form(form, back, error)) << error.message;
        EXPECT_EQ(back, c.text);
    }
    std::string form;
    // The same pair of bytes does pass through JSON, so a caller of edit_form has to check its
    // result even for notes that other formats hold.
    EXPECT_FALSE(edit_form("a\2\1b", form)) << "an escape whose letter is a line break";
    // Typed by hand: stars between blanks are stars, a brace pair an escape.
    std::string typed;
    input_error error;
    ASSERT_TRUE(read_edit_form("5 * 3 = 15 {B}x\n", typed, error));
    EXPECT_EQ(typed, "5 * 3 = 15 \2Bx");
    EXPECT_FALSE(read_edit_form("price 5 \xE2\x82\xAC\n", typed, error));
    EXPECT_EQ(error.line, 1U);
    EXPECT_EQ(error.column, 9U);
}

} // namespace

namespace {

// The reader's bound on values leaves room for the notes of a full store, windows or escapes.
TEST(JsonNotes, AFullStoreOfWindowsOrOfEscapesComesBack) {
    note_file windows;
    set_settings_name(windows, "FULL");
    // An empty window takes 4 bytes. With 71680 as the capacity this gives 17919 windows, 71676
    // bytes, and 71677 with the final NUL: one more window would not fit.
    windows.windows.assign((default_store_capacity - 2) / 4, note_window{38, 10, 4, ""});
    note_file escapes;
    set_settings_name(escapes, "FULL");
    // The loop stops at 71674 bytes, which with the window's 4 and the final NUL is exactly 71679.
    // Without its 35837 escapes the text is empty, so they all stand at position 0 and the reader
    // must accept equal positions as in order.
    std::string text;
    while (text.size() + 2 + 4 + 1 < default_store_capacity) text += "\2B";
    escapes.windows.push_back({38, 10, 4, text});
    for (const note_file* file : {&windows, &escapes}) {
        ASSERT_EQ(too_large_for_store(*file), "");
        note_file back;
        input_error error;
        ASSERT_TRUE(import_json(export_json(*file), back, error)) << error.message;
        EXPECT_EQ(window_data_file(back), window_data_file(*file));
    }
}

} // namespace
