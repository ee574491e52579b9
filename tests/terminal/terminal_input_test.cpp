/*
 * Feeds terminal bytes to the key reader and compares the key words that come out. Bytes go in
 * with key_reader_feed and are drawn out with key_reader_next, whose last argument tells whether
 * the escape delay has run out: with false an unfinished sequence waits, with true it is resolved.
 * The reader state carries pending bytes from call to call, so the tests use it to split input at
 * awkward places and to let the delay expire in the middle. The last two tests cover the direct
 * lookups from a key name and from a single character.
 */
#include "platform/terminal_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace qv::platform;

namespace {

// Draws keys first without and then with the delay expired, because the order matters: an ESC at
// the end is an Esc key only once nothing more can follow it. Bytes still pending after that fail
// the test, so a reader that gets stuck shows up even in cases that expect no key.
std::vector<std::uint16_t> decode_all(std::string_view bytes) {
    key_reader_state reader;
    key_reader_feed(reader, bytes);
    std::vector<std::uint16_t> words;
    std::uint16_t word = 0;
    // Everything has arrived: what is left after the last complete key is resolved as idle.
    while (key_reader_next(reader, word, false)) words.push_back(word);
    while (key_reader_next(reader, word, true)) words.push_back(word);
    EXPECT_TRUE(reader.pending.empty());
    return words;
}

// A word holds the scan code in its high byte and the character in its low byte: 0x1E61 is scan
// code 1E with 'a' (61). Cursor and function keys have 0 as the character, while code page
// characters beyond ASCII have 0 as the scan code, as in 0x0082.
struct key_case {
    std::string_view name;
    std::string_view bytes;
    std::vector<std::uint16_t> words;
};

// Some strings are written in two pieces because a hex escape takes in every hex digit after it:
// "\x1ba" would be read as a single escape, not as ESC and 'a'. Several cases end in an ordinary
// letter to show that the reader finds its place again after what it skipped.
TEST(TerminalInput, DecodesTerminalBytesToKeyWords) {
    const key_case cases[] = {
        // Cursor keys, normal and application mode.
        {"up", "\x1b[A", {0x4800}},
        {"down", "\x1b[B", {0x5000}},
        {"right", "\x1b[C", {0x4D00}},
        {"left", "\x1b[D", {0x4B00}},
        {"ss3 up", "\x1bOA", {0x4800}},
        {"ss3 down", "\x1bOB", {0x5000}},
        {"ss3 right", "\x1bOC", {0x4D00}},
        {"ss3 left", "\x1bOD", {0x4B00}},
        // Home and End in all their spellings.
        {"csi home", "\x1b[H", {0x4700}},
        {"csi end", "\x1b[F", {0x4F00}},
        {"ss3 home", "\x1bOH", {0x4700}},
        {"ss3 end", "\x1bOF", {0x4F00}},
        {"home 1~", "\x1b[1~", {0x4700}},
        {"end 4~", "\x1b[4~", {0x4F00}},
        {"home 7~", "\x1b[7~", {0x4700}},
        {"end 8~", "\x1b[8~", {0x4F00}},
        {"page up", "\x1b[5~", {0x4900}},
        {"page down", "\x1b[6~", {0x5100}},
        {"insert", "\x1b[2~", {0x5200}},
        {"delete", "\x1b[3~", {0x5300}},
        {"keypad 5", "\x1b[E", {0x4C00}},
        // Function keys.
        {"f1 ss3", "\x1bOP", {0x3B00}},
        {"f2 ss3", "\x1bOQ", {0x3C00}},
        {"f3 ss3", "\x1bOR", {0x3D00}},
        {"f4 ss3", "\x1bOS", {0x3E00}},
        {"f1 11~", "\x1b[11~", {0x3B00}},
        {"f4 14~", "\x1b[14~", {0x3E00}},
        {"f5", "\x1b[15~", {0x3F00}},
        {"f6", "\x1b[17~", {0x4000}},
        {"f7", "\x1b[18~", {0x4100}},
        {"f8", "\x1b[19~", {0x4200}},
        {"f9", "\x1b[20~", {0x4300}},
        {"f10", "\x1b[21~", {0x4400}},
        {"linux console f1", "\x1b[[A", {0x3B00}},
        {"linux console f5", "\x1b[[E", {0x3F00}},
        // Modified keys.
        {"shift-tab", "\x1b[Z", {0x0F00}},
        {"ctrl-left", "\x1b[1;5D", {0x7300}},
        {"ctrl-right", "\x1b[1;5C", {0x7400}},
        {"ctrl-home", "\x1b[1;5H", {0x7700}},
        {"ctrl-end", "\x1b[1;5F", {0x7500}},
        {"ctrl-shift-left counts as ctrl", "\x1b[1;6D", {0x7300}},
        {"shift-up is up", "\x1b[1;2A", {0x4800}},
        {"rxvt ctrl-left", "\x1bOd", {0x7300}},
        {"rxvt ctrl-page-up", "\x1b[5^", {0x8400}},
        {"shift-f3", "\x1b[1;2R", {0x5600}},
        {"ctrl-f3", "\x1b[1;5R", {0x6000}},
        {"alt-f3", "\x1b[1;3R", {0x6A00}},
        {"ctrl-f5", "\x1b[15;5~", {0x6200}},
        {"shift-f6", "\x1b[17;2~", {0x5900}},
        {"ctrl-delete", "\x1b[3;5~", {0x9300}},
        // ESC followed at once by a key is Alt.
        {"alt-q", "\x1bq", {0x1000}},
        {"alt-p", "\x1bp", {0x1900}},
        {"alt-a",
         "\x1b"
         "a",
         {0x1E00}},
        {"alt-j", "\x1bj", {0x2400}},
        {"alt-l", "\x1bl", {0x2600}},
        {"alt-z", "\x1bz", {0x2C00}},
        {"alt-m", "\x1bm", {0x3200}},
        {"alt-shift-x", "\x1bX", {0x2D00}},
        {"alt-1",
         "\x1b"
         "1",
         {0x7800}},
        {"alt-0",
         "\x1b"
         "0",
         {0x8100}},
        {"alt-o alone", "\x1bO", {0x1800}},
        // Esc.
        {"lone esc", "\x1b", {0x011B}},
        {"two escs", "\x1b\x1b", {0x011B, 0x011B}},
        {"esc then up", "\x1b\x1b[A", {0x011B, 0x4800}},
        {"esc then enter", "\x1b\r", {0x011B, 0x1C0D}},
        // A sequence begun within the escape delay is never taken apart into keys.
        {"esc [ cut off", "\x1b[", {}},
        {"esc [ [ cut off", "\x1b[[", {}},
        {"csi cut in its parameters", "\x1b[1;5", {}},
        // Plain keys.
        {"cr", "\r", {0x1C0D}},
        {"lf", "\n", {0x1C0D}},
        {"delete byte is backspace", "\x7f", {0x0E08}},
        {"ctrl-h is backspace", "\x08", {0x0E08}},
        {"tab", "\t", {0x0F09}},
        {"a", "a", {0x1E61}},
        {"A", "A", {0x1E41}},
        {"space", " ", {0x3920}},
        {"digits", "109", {0x0231, 0x0B30, 0x0A39}},
        {"shifted digits", "!)", {0x0221, 0x0B29}},
        {"punctuation",
         "-=[];'`\\,./",
         {0x0C2D, 0x0D3D, 0x1A5B, 0x1B5D, 0x273B, 0x2827, 0x2960, 0x2B5C, 0x332C, 0x342E, 0x352F}},
        {"shifted punctuation",
         "_+{}:\"~|<>?",
         {0x0C5F, 0x0D2B, 0x1A7B, 0x1B7D, 0x273A, 0x2822, 0x297E, 0x2B7C, 0x333C, 0x343E, 0x353F}},
        {"word", "Qz", {0x1051, 0x2C7A}},
        {"ctrl-a", "\x01", {0x1E01}},
        {"ctrl-g", "\x07", {0x2207}},
        {"ctrl-z", "\x1a", {0x2C1A}},
        // Characters of the code page typed in UTF-8.
        {"e acute", "\xC3\xA9", {0x0082}},
        {"u umlaut", "\xC3\xBC", {0x0081}},
        {"pound", "\xC2\xA3", {0x009C}},
        {"light shade", "\xE2\x96\x91", {0x00B0}},
        {"not in the code page", "\xE2\x82\xAC", {}},
        {"stray continuation byte", "\x80x", {0x2D78}},
        {"broken utf-8", "\xC3x", {0x2D78}},
        // What is no PC key is skipped, and what follows still comes through.
        {"unknown tilde key", "\x1b[99~a", {0x1E61}},
        {"mouse report", "\x1b[<0;10;5Mb", {0x3062}},
        {"unknown ss3", "\x1bOzc", {0x2E63}},
        {"sequence after keys", "a\x1b[Bb", {0x1E61, 0x5000, 0x3062}},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_all(c.bytes), c.words);
    }
}

// Bytes that are no well-formed UTF-8 are dropped, never taken for the character they would
// spell, and the key typed after them still arrives.
TEST(TerminalInput, IllFormedUtf8IsDropped) {
    // The first cases are characters spelled with more bytes than they need: E0 83 87 has the
    // payload 3 << 6 | 7 = 0xC7, C-cedilla, which belongs in two bytes, and C1 81 has 0x41, 'A'.
    // F4 90 80 80 comes to 0x110000, one past the last code point. The x after each shows that
    // only the bad bytes are lost; in the last case a whole character follows the cut one and must
    // survive.
    const key_case cases[] = {
        {"C-cedilla in three bytes", "\xE0\x83\x87x", {0x2D78}},
        {"C-cedilla in four bytes", "\xF0\x80\x83\x87x", {0x2D78}},
        {"light shade in four bytes", "\xF0\x82\x96\x91x", {0x2D78}},
        {"'A' in two bytes", "\xC1\x81x", {0x2D78}},
        {"a surrogate", "\xED\xA0\x80x", {0x2D78}},
        {"the last surrogate", "\xED\xBF\xBFx", {0x2D78}},
        {"above U+10FFFF", "\xF4\x90\x80\x80x", {0x2D78}},
        {"a five-byte form", "\xF8\x88\x80\x80\x80x", {0x2D78}},
        {"a good character after a cut one", "\xE2\x96\xC3\xA9", {0x0082}},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_all(c.bytes), c.words);
    }
    // An ill-formed start is dropped at once: nothing is held back waiting for more.
    key_reader_state reader;
    // After E0 the second byte has to be at least A0, so 83 already settles the matter without a
    // third byte. The call returns false because nothing is left to report, and the empty buffer
    // is what tells this apart from waiting.
    std::uint16_t word = 0;
    key_reader_feed(reader, "\xE0\x83");
    EXPECT_FALSE(key_reader_next(reader, word, false));
    EXPECT_TRUE(reader.pending.empty());
}

// Each piece but the last must yield no key while the delay is still running, even where it could
// stand alone: ESC could be Esc, and ESC O could be Alt-O. In the tilde case the digits 2 and 1
// arrive separately and must join to 21, which is F10.
TEST(TerminalInput, WaitsForTheRestOfASplitSequence) {
    struct split_case {
        std::string_view name;
        std::vector<std::string_view> pieces;
        std::uint16_t word;
    };
    const split_case cases[] = {
        {"csi in three reads", {"\x1b", "[1;", "5D"}, 0x7300},
        {"csi cut before the final", {"\x1b[", "A"}, 0x4800},
        {"tilde cut before the tilde", {"\x1b[2", "1", "~"}, 0x4400},
        {"ss3 cut after O", {"\x1bO", "P"}, 0x3B00},
        {"alt cut after esc", {"\x1b", "x"}, 0x2D00},
        {"utf-8 cut", {"\xE2\x96", "\x91"}, 0x00B0},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.name);
        key_reader_state reader;
        std::uint16_t word = 0;
        // Asking after each piece matters, since a reader that resolved too early would give its
        // key here and not at the end.
        for (std::size_t i = 0; i + 1 < c.pieces.size(); ++i) {
            key_reader_feed(reader, c.pieces[i]);
            EXPECT_FALSE(key_reader_next(reader, word, false));
        }
        key_reader_feed(reader, c.pieces.back());
        ASSERT_TRUE(key_reader_next(reader, word, false));
        EXPECT_EQ(word, c.word);
        // The key has to use up all the pieces; bytes left behind would be taken as the start of
        // the next key.
        EXPECT_TRUE(reader.pending.empty());
    }
}

// Both calls see the same single byte, and only the last argument differs. Once the Esc has been
// given out, the reader must have forgotten it, or the x that follows would become Alt-X, 0x2D00.
TEST(TerminalInput, EscapeDelayResolvesALoneEsc) {
    key_reader_state reader;
    std::uint16_t word = 0;
    key_reader_feed(reader, "\x1b");
    EXPECT_FALSE(key_reader_next(reader, word, false));
    ASSERT_TRUE(key_reader_next(reader, word, true));
    EXPECT_EQ(word, 0x011B);
    // A letter typed after the delay is a letter, not Alt.
    key_reader_feed(reader, "x");
    ASSERT_TRUE(key_reader_next(reader, word, false));
    EXPECT_EQ(word, 0x2D78);
}

// Over a slow link the rest of a sequence may come after the escape delay cut it off: that
// tail is dropped, not read as letters, and what comes after it is keys again.
TEST(TerminalInput, TailOfACutSequenceIsDropped) {
    // The bytes before arrive first and are resolved with the delay expired, giving cut_words; the
    // bytes after then arrive as the late remainder and must give words.
    struct tail_case {
        std::string_view name;
        std::string_view before; // resolved by the escape delay
        std::vector<std::uint16_t> cut_words;
        std::string_view after;
        std::vector<std::uint16_t> words;
    };
    // With ESC [ 1 ; cut off, the late 5D completes the sequence and is dropped, so only q comes
    // out. ESC O has by then been reported as Alt-O, yet an A after it is still dropped as the end
    // of a cursor key, while q ends no such sequence and is kept. An ESC or Enter also ends the
    // wait and counts as input itself. After a lone ESC no tail is expected, so [ and B are typed
    // characters.
    const tail_case cases[] = {
        {"csi final", "\x1b[", {}, "Bq", {0x1071}},
        {"csi parameters and final", "\x1b[1;", {}, "5Dq", {0x1071}},
        {"csi tilde", "\x1b[2", {}, "1~q", {0x1071}},
        {"ss3 after Alt-O", "\x1bO", {0x1800}, "Aq", {0x1071}},
        {"ss3 followed by a letter of no sequence", "\x1bO", {0x1800}, "q", {0x1071}},
        {"csi then a new sequence", "\x1b[", {}, "\x1b[A", {0x4800}},
        {"csi then enter", "\x1b[", {}, "\r", {0x1C0D}},
        {"lone esc has no tail", "\x1b", {0x011B}, "[B", {0x1A5B, 0x3042}},
    };
    for (const tail_case& c : cases) {
        SCOPED_TRACE(c.name);
        key_reader_state reader;
        std::vector<std::uint16_t> words;
        std::uint16_t word = 0;
        key_reader_feed(reader, c.before);
        // The start must not be resolved before the delay has expired; without this check a reader
        // that gave up at once would pass as well.
        EXPECT_FALSE(key_reader_next(reader, word, false));
        while (key_reader_next(reader, word, true)) words.push_back(word);
        EXPECT_EQ(words, c.cut_words);
        // The list is reused for the second half, so the words from the cut must go first or they
        // would be compared again.
        words.clear();
        key_reader_feed(reader, c.after);
        while (key_reader_next(reader, word, false)) words.push_back(word);
        EXPECT_EQ(words, c.words);
        EXPECT_TRUE(reader.pending.empty());
    }
    // Once the tail is no longer expected, the same bytes are keys.
    key_reader_state reader;
    std::uint16_t word = 0;
    key_reader_feed(reader, "\x1b[");
    EXPECT_FALSE(key_reader_next(reader, word, true));
    // Ends the wait for a tail by hand. The B that follows is then a typed letter, 0x3042, whereas
    // in the first case of the table the same byte was dropped.
    key_reader_end_tail(reader);
    key_reader_feed(reader, "B");
    ASSERT_TRUE(key_reader_next(reader, word, false));
    EXPECT_EQ(word, 0x3042);
}

TEST(TerminalInput, OverlongSequenceDoesNotHoldTheReader) {
    // A broken or hostile sender must not make the reader wait and buffer without end.
    key_reader_state reader;
    // Makes 102 bytes of a sequence that never gets its final byte.
    std::string bytes = "\x1b[";
    bytes.append(100, '1');
    key_reader_feed(reader, bytes);
    std::uint16_t word = 0;
    // Draws out whatever the reader gives without judging it; what counts is that the loop ends
    // and that little stays buffered.
    while (key_reader_next(reader, word, false)) {
    }
    EXPECT_LT(reader.pending.size(), 32u);
}

// Names of special keys are matched exactly, so "up" and "Escape" are refused, but the letter
// after C- or Alt- may be in either case. C-H is the H key with Ctrl, 0x2308, unlike the byte 08
// from a terminal, which the reader takes for backspace, 0x0E08. Function keys run from F1 to F10
// without leading zeros.
TEST(TerminalInput, KeyWordsForScriptNames) {
    const std::pair<std::string_view, std::uint16_t> cases[] = {
        {"Esc", 0x011B},     {"Enter", 0x1C0D},  {"Tab", 0x0F09},   {"Space", 0x3920},
        {"BS", 0x0E08},      {"Up", 0x4800},     {"Down", 0x5000},  {"Left", 0x4B00},
        {"Right", 0x4D00},   {"Home", 0x4700},   {"End", 0x4F00},   {"PgUp", 0x4900},
        {"PgDn", 0x5100},    {"Ins", 0x5200},    {"Del", 0x5300},   {"F1", 0x3B00},
        {"F5", 0x3F00},      {"F10", 0x4400},    {"S-Tab", 0x0F00}, {"C-Left", 0x7300},
        {"C-Right", 0x7400}, {"C-Home", 0x7700}, {"C-End", 0x7500}, {"C-G", 0x2207},
        {"C-g", 0x2207},     {"C-A", 0x1E01},    {"C-Z", 0x2C1A},   {"C-H", 0x2308},
        {"Alt-X", 0x2D00},   {"Alt-x", 0x2D00},  {"Alt-J", 0x2400}, {"Alt-Q", 0x1000},
        {"Alt-M", 0x3200},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        std::uint16_t word = 0;
        ASSERT_TRUE(key_word_for_name(name, word));
        EXPECT_EQ(word, expected);
    }
    for (const std::string_view bad : {"", "F0", "F11", "F01", "F", "C-1", "C-", "Alt-", "Alt-1",
                                       "Alt-XY", "up", "<Up>", "Escape", "C-Up"}) {
        SCOPED_TRACE(bad);
        std::uint16_t word = 0;
        EXPECT_FALSE(key_word_for_name(bad, word));
    }
}

// A shifted character shares the scan code of its key: '%' is 0x0625, with 06 for the key of 5.
// Bytes from 0x80 up, such as 0x82 and 0xB0, pass through with scan code 0, and the zero byte gets
// 0x0300, so that its word is not 0.
TEST(TerminalInput, KeyWordsForSingleCharacters) {
    const std::pair<unsigned char, std::uint16_t> cases[] = {
        {'a', 0x1E61},  {'A', 0x1E41},  {'3', 0x0433},  {'%', 0x0625},  {' ', 0x3920},
        {'\r', 0x1C0D}, {0x1B, 0x011B}, {0x82, 0x0082}, {0xB0, 0x00B0}, {0x00, 0x0300},
    };
    for (const auto& [c, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(key_word_for_char(c), expected);
    }
    // Every printable character has a scan code; none is left at 0.
    for (int c = 0x20; c < 0x7F; ++c)
        EXPECT_NE(key_word_for_char(static_cast<unsigned char>(c)) >> 8, 0) << c;
}

} // namespace
