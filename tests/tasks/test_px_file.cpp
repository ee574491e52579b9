// PX files: the reader's rules over bytes from anywhere (header numbers, line ends, GS, the end of
// the file, a store too small), the writer's layout byte for byte, and a round trip.
#include "message_file_builder.h"
#include "px_file_builder.h"
#include "read_fault.h"
#include "task_fixture.h"

#include "formats/px_format.h"
#include "formats/window_data_format.h"
#include "hostdos/dos_files.h"
#include "platform/bios_keyboard.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/screen_output.h"
#include "store/file_slot.h"
#include "store/near_buffers.h"
#include "store/settings_records.h"
#include "store/text_store.h"
#include "store/user_interface.h"
#include "store/window_file.h"
#include "tasks/px_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer;
using namespace qv::installer::store;
using namespace qv::installer::tasks;
using namespace qv::test;

namespace {

// Reads through store_get_byte, so it works for both placements. store_end is the position of the
// final NUL itself, hence the inclusive loop: an empty store gives one NUL byte, not an empty
// string.
std::string store_bytes() {
    std::string bytes;
    for (store_pos p = text_store.store_start; p <= text_store.store_end; ++p)
        bytes += static_cast<char>(store_get_byte(p));
    return bytes;
}

// The argument must carry its own final NUL, because store_end is set on its last byte: a window
// of 6 bytes plus the NUL puts store_end at store_start + 6. An empty string would put it one
// before store_start.
void fill_store(const std::string& windows_and_end) {
    for (std::size_t i = 0; i < windows_and_end.size(); ++i)
        store_put_byte(text_store.store_start + static_cast<store_pos>(i),
                       static_cast<std::uint8_t>(windows_and_end[i]));
    text_store.store_end =
        text_store.store_start + static_cast<store_pos>(windows_and_end.size()) - 1;
    // Must follow the setting of store_end, which says how far the windows reach. The current
    // window is thus left on the last of the windows just filled in, a position the stale-window
    // test depends on.
    go_to_last_window();
}

// Every message the store asked for, in order; each is still shown as it would be.
std::vector<int> messages_shown;
// The handler that was in ui.show_message before record_messages replaced it. It is null until
// then, so record_message must not be installed in any other way.
int (*show_message_shown)(int) = nullptr;
// Notes the number first, then passes the call on and returns the real answer, so the message
// still waits for its key and the caller goes on as it would without the recorder.
int record_message(int number) {
    messages_shown.push_back(number);
    return show_message_shown(number);
}
// The paths the store put on the status line for its reports.
std::vector<std::string> paths_shown;
void (*show_path_shown)(const char*) = nullptr;
// The path is copied into a string at once, as the caller's buffer may change before the test
// compares it.
void record_path(const char* path) {
    paths_shown.emplace_back(path);
    show_path_shown(path);
}
// Call it after set_up_drive, and once for each set-up: called again while the recorders are still
// in place, it would save record_message as its own target, and the next message would recurse
// without end.
void record_messages() {
    messages_shown.clear();
    paths_shown.clear();
    show_message_shown = ui.show_message;
    ui.show_message = record_message;
    show_path_shown = ui.show_path;
    ui.show_path = record_path;
}

// Both placements of the store: the reader and writer reach it only by position.
struct PxFile : ::testing::TestWithParam<std::uint16_t> {
    // The host directory behind drive C: of the test, so C:\IN.PX in a slot is drive.path /
    // "IN.PX" for the host-side helpers.
    temp_dir drive;

    void SetUp() override { set_up_drive(""); }

    // Starts the installer on the temporary drive with extra drive options, in the placement the
    // parameter chooses. The messages added here are the ones the store may report in these tests,
    // each with a short text of its own.
    void set_up_drive(const std::string& options) {
        std::map<int, test_message> messages = resident_messages();
        messages[message_file_too_large] = {30, 1, 4, "Too large for the store"};
        messages[message_read_failed] = {30, 1, 4, "Read failed"};
        messages[message_cannot_create] = {30, 1, 4, "Cannot create"};
        messages[message_write_failed] = {30, 1, 4, "Write failed"};
        messages[message_windows_repaired] = {30, 1, 4, "Windows repaired"};
        start_on_message_drive(drive.path, messages, options, GetParam());
    }

    // Gives the bytes to the reader as a real file, with a fresh slot for each call. The result is
    // the reader's own: 1 when the notes were loaded, 0 when the file was missing, refused or
    // failed.
    int read_px(const std::string& bytes) {
        write_file(drive.path / "IN.PX", bytes);
        file_slot slot = slot_for("C:\\IN.PX");
        return read_px_file(slot);
    }
};

// The store in conventional memory, or in 8 pages of expanded memory.
std::string placement_name(const ::testing::TestParamInfo<std::uint16_t>& info) {
    return info.param == 0 ? "conventional" : "expanded";
}

// Each test of PxFile runs twice, once with 0 pages and once with 8, and must give the same bytes
// both times.
INSTANTIATE_TEST_SUITE_P(Placements, PxFile, ::testing::Values(0, 8), placement_name);

// Each case gives the bytes after the fixed front and the exact store they must become. In the
// store a line break is the single byte 1, and width, height and flags that a header line does not
// give become 38, 10 and 4.
TEST_P(PxFile, NotesBecomeWindows) {
    struct read_case {
        const char* name;
        std::string notes; // what follows the fixed front
        std::string store; // windows and the final NUL
    };
    // The numbers wrap in two steps, first at 16 bits and then to a byte: 100000 - 65536 = 34464,
    // whose low byte is 160. 300 gives 300 - 256 = 44, while 256, 512 and 768 have a low byte of 0
    // and so fall back to the defaults. Reading of numbers stops at the first character that
    // cannot belong to one, so in "40 q 7" the 7 is never used and the flags stay 4.
    const read_case cases[] = {
        {"empty notes section", "", nul},
        {"header line 40 12 4", "40 12 4\r\nHello" + gs + "\r\n", window(40, 12, 4, "Hello") + nul},
        {"header line without numbers", "no numbers\r\nHi" + gs + "\r\n",
         window(38, 10, 4, "Hi") + nul},
        {"LF alone is a line break as CR LF is", "40 12 4\r\na\nb" + gs + "\r\n",
         window(40, 12, 4, "a\1b") + nul},
        {"header line ended by LF alone", "40 12 4\nab" + gs + "\n", window(40, 12, 4, "ab") + nul},
        {"LF after the CR of a header line belongs to it", "40 12 4\r\n\nab" + gs,
         window(40, 12, 4, "\1ab") + nul},
        {"LF then CR LF: two line breaks", "40 12 4\r\na\n\r\nb" + gs,
         window(40, 12, 4, "a\1\1b") + nul},
        {"CR LF is a line break", "40 12 4\r\na\r\nb\r\n" + gs + "\r\n",
         window(40, 12, 4, "a\1b\1") + nul},
        {"CR-only line ends keep every character", "40 12 4\rab\rcd\ref" + gs + "\r\n",
         window(40, 12, 4, "ab\1cd\1ef") + nul},
        {"CR right before GS ends the note", "9 3 4\r\na\r" + gs + "\r\n8 2 4\r\nb" + gs + "\r\n",
         window(9, 3, 4, "a\1") + window(8, 2, 4, "b") + nul},
        {"GS followed directly by the next header", "9 3 4\r\na" + gs + "40 12 4\r\nb" + gs,
         window(9, 3, 4, "a") + window(40, 12, 4, "b") + nul},
        {"GS followed by LF alone", "9 3 4\r\na" + gs + "\n12 5 4\r\nb" + gs + "\r\n",
         window(9, 3, 4, "a") + window(12, 5, 4, "b") + nul},
        {"end of file inside a note: one final NUL", "40 12 4\r\nabc",
         window(40, 12, 4, "abc") + nul},
        {"end of file after a CR inside a note", "40 12 4\r\nabc\r",
         window(40, 12, 4, "abc\1") + nul},
        {"tab among the numbers: the rest keep their defaults", "40\t12 4\r\nx" + gs + "\r\n",
         window(40, 10, 4, "x") + nul},
        {"letter among the numbers", "40 q 7\r\nx" + gs + "\r\n", window(40, 10, 4, "x") + nul},
        {"numbers above 255 give their low byte", "300 266 260\r\nx" + gs + "\r\n",
         window(44, 10, 4, "x") + nul},
        {"a low byte of 0 gives the default", "256 512 768\r\nx" + gs + "\r\n",
         window(38, 10, 4, "x") + nul},
        {"a long digit run wraps at 16 bits", "100000 1 1\r\nx" + gs + "\r\n",
         window(160, 1, 1, "x") + nul},
        {"NUL bytes are dropped", "40 1" + nul + "2 4\r\nA" + nul + "B" + gs + "\r\n",
         window(40, 1, 4, "AB") + nul},
        {"end of file in the header line drops that note", "9 3 4\r\na" + gs + "\r\n40 12 4",
         window(9, 3, 4, "a") + nul},
        {"several notes of several lines",
         "40 12 4\r\nfirst\r\nline two" + gs + "\r\n20 5 4\r\n" + gs + "\r\n30 6 4\r\nlast" + gs +
             "\r\n",
         window(40, 12, 4, "first\1line two") + window(20, 5, 4, "") + window(30, 6, 4, "last") +
             nul},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed read ends the whole table here, since the store would then hold nothing worth
        // comparing. The cases share one store, so each read must also clear away the windows of
        // the case before.
        ASSERT_EQ(read_px(px_front() + c.notes), 1);
        EXPECT_EQ(store_bytes(), c.store);
    }
}

// A file edited where LF alone ends a line reads exactly as its CR LF twin: in the front, in
// header lines, in text and after GS.
TEST_P(PxFile, LfOnlyFileReadsAsItsCrLfTwin) {
    struct twin_case {
        const char* name;
        std::string notes; // with CR LF line ends
        std::string store;
    };
    // These cases put line ends in each place where the reader treats them differently: after a
    // header line, inside text, as empty lines, right after GS and between two notes, where the
    // extra blank line must be skipped before the next numbers.
    const twin_case cases[] = {
        {"notes of several lines",
         "38 10 4\r\nfirst note\r\nline two" + gs + "\r\n40 12 5\r\nsecond" + gs + "\r\n",
         window(38, 10, 4, "first note\1line two") + window(40, 12, 5, "second") + nul},
        {"empty lines and an empty note",
         "20 5 4\r\n\r\nmiddle\r\n\r\n" + gs + "\r\n9 9 9\r\n" + gs + "\r\n",
         window(20, 5, 4, "\1middle\1\1") + window(9, 9, 9, "") + nul},
        {"a header line without numbers", "no numbers\r\nHi" + gs + "\r\n",
         window(38, 10, 4, "Hi") + nul},
        {"a blank line between notes", "1 2 3\r\na" + gs + "\r\n\r\n4 5 6\r\nb" + gs + "\r\n",
         window(1, 2, 3, "a") + window(4, 5, 6, "b") + nul},
        {"the last line without its end", "40 12 4\r\nabc\r\ndef",
         window(40, 12, 4, "abc\1def") + nul},
    };
    for (const twin_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The front is part of the twin, so its line ends lose their CR as well and the search for
        // the notes section is tested along with the notes.
        const std::string crlf = px_front() + c.notes;
        ASSERT_EQ(read_px(crlf), 1);
        EXPECT_EQ(store_bytes(), c.store);
        const std::string lf = lf_only(crlf);
        // Guards the test itself: if a CR were left, the second read would not be of an LF-only
        // file.
        ASSERT_EQ(lf.find('\r'), std::string::npos);
        ASSERT_EQ(read_px(lf), 1);
        EXPECT_EQ(store_bytes(), c.store) << "the LF-only twin";
    }
}

// The notes begin after the front's GS, so without one the reader runs to the end of the file and
// the lines that look like a note are never taken for one. This counts as a successful read of no
// notes: the result is 1, the old window is gone and the current window is 0.
TEST_P(PxFile, FileWithoutGsGivesAnEmptyStore) {
    fill_store(window(10, 2, 4, "old") + nul);
    ASSERT_EQ(read_px("ARGS: 80\r\n1 2 3\r\nNOTES:\r\n40 12 4\r\ntext\r\n"), 1);
    EXPECT_EQ(store_bytes(), nul);
    EXPECT_EQ(text_store.current_window, 0U);
}

TEST_P(PxFile, MissingFileIsNotRead) {
    file_slot slot = slot_for("C:\\NONE.PX");
    EXPECT_EQ(read_px_file(slot), 0);
}

// Checks the number reader alone, on which header lines depend. It skips blanks and line ends
// before a number but no tab, and it leaves the byte that stopped it for the next read.
TEST_P(PxFile, ReadNumbers) {
    struct number_case {
        const char* name;
        std::string bytes;
        int result;
        // The start value of 7 shows that the variable is left untouched when no digit was read,
        // which is how a header line keeps its defaults.
        std::uint16_t value; // starting at 7
        int next;            // the byte the next read gives
    };
    // Digits cut off by the end of the file are stored, yet the result is px_end_of_file, not
    // px_number_read; that is why a note whose header line ends with the file is dropped. The wrap
    // case is 70000 - 65536 = 4464.
    const number_case cases[] = {
        {"number then blank", "40 ", px_number_read, 40, ' '},
        {"line ends and blanks skipped", " \r\n 12x", px_number_read, 12, 'x'},
        {"tab is not skipped", "\t5", px_no_number, 7, '\t'},
        {"letter", "a1", px_no_number, 7, 'a'},
        {"empty file", "", px_end_of_file, 7, -1},
        {"only blanks", "  \r\n", px_end_of_file, 7, -1},
        {"digits then end of file stay stored", "123", px_end_of_file, 123, -1},
        {"16-bit wrap", "70000\r", px_number_read, 4464, '\r'},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(drive.path / "N.PX", c.bytes);
        file_slot slot = slot_for("C:\\N.PX");
        ASSERT_EQ(slot_open_read(slot), 1);
        std::uint16_t value = 7;
        EXPECT_EQ(read_px_number(slot.handle, &value), c.result);
        EXPECT_EQ(value, c.value);
        // A next byte of -1 stands for the end of the file; in the other cases the stopping byte
        // must still be there, or the reader would lose the first character after a number.
        EXPECT_EQ(slot_read_byte(slot.handle), c.next) << "the byte after the number is put back";
        slot_close(slot);
    }
}

// The values cover one, two and three digits, and 100 and 105 make sure that a zero inside the
// number is still written when leading zeros are left out.
TEST_P(PxFile, DecimalsWithoutLeadingZeros) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {40, "40"}, {100, "100"}, {105, "105"}, {255, "255"}};
    file_slot slot = slot_for("C:\\D.TXT");
    ASSERT_EQ(slot_create(slot), 1);
    std::string expected;
    for (const auto& [value, text] : cases) {
        EXPECT_NE(write_px_decimal(slot.handle, value), -1);
        expected += std::string(text) + ",";
        // The comma keeps neighbouring numbers apart, so a stray or lost digit cannot be hidden by
        // the next value.
        slot_write_byte(slot.handle, ',');
    }
    slot_close(slot);
    EXPECT_EQ(read_file(drive.path / "D.TXT"), expected);
}

// Each LF of the format goes out as CR LF. Output longer than the buffer is cut, not refused: of
// 100 characters 79 reach the file, and the result is still 1.
TEST_P(PxFile, PrintfPutsCrBeforeLfAndKeepsItsBuffer) {
    file_slot slot = slot_for("C:\\P.TXT");
    ASSERT_EQ(slot_create(slot), 1);
    EXPECT_EQ(px_printf(slot.handle, "a\nb%d\n", 42), 1);
    EXPECT_EQ(px_printf(slot.handle, "%s", std::string(100, 'x').c_str()), 1);
    slot_close(slot);
    EXPECT_EQ(read_file(drive.path / "P.TXT"), "a\r\nb42\r\n" + std::string(79, 'x'));
}

TEST_P(PxFile, WindowOfAAndBWrittenAndReadBack) {
    const std::string stored = window(38, 10, 4, "a\1b") + nul;
    fill_store(stored);
    file_slot out = slot_for("C:\\AB.PX");
    ASSERT_EQ(write_px_file(out), 1);
    EXPECT_EQ(read_file(drive.path / "AB.PX"), px_front() + "38 10 4\r\na\r\nb" + gs + "\r\n");
    EXPECT_FALSE(read_file_if_present(drive.path / hold_file_name).has_value());

    // Overwrites the store with another window, so that the comparison after the read cannot
    // succeed on bytes left from the first fill.
    fill_store(window(5, 5, 5, "other") + nul);
    ASSERT_EQ(read_px_file(out), 1);
    EXPECT_EQ(store_bytes(), stored);
}

// Of each escape sequence only the opener, byte 2, is dropped; its letter stays, so "\2Ubold\2N
// plain" becomes "UboldN plain". The closing line break is written before GS, and a window without
// text still gets its header line and its GS.
TEST_P(PxFile, WriterDropsEscapeOpenersAndWritesEveryWindow) {
    fill_store(window(200, 21, 9, "\2Ubold\2N plain\1") + window(1, 1, 1, "") + nul);
    file_slot out = slot_for("C:\\W.PX");
    ASSERT_EQ(write_px_file(out), 1);
    EXPECT_EQ(read_file(drive.path / "W.PX"),
              px_front() + "200 21 9\r\nUboldN plain\r\n" + gs + "\r\n1 1 1\r\n" + gs + "\r\n");
}

// What the writer makes of one window, byte by byte.
std::string px_note(int width, int height, int flags, const std::string& text) {
    std::string note =
        std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(flags) + "\r\n";
    // Any other byte passes unchanged, CR, LF and GS included. The expected file is built here
    // independently of the writer, from the same rules.
    for (char c : text) {
        if (c == '\1')
            note += "\r\n";
        else if (c != '\2')
            note += c;
    }
    return note + gs + "\r\n";
}

// Text of every byte value but NUL, line breaks and escape openers among it.
std::string long_text(std::size_t count, unsigned seed) {
    std::string text(count, 'x');
    for (std::size_t i = 0; i < count; ++i) {
        // The result lies between 1 and 255, never 0, as a NUL would end the window early. With
        // seed 1, index 1 gives 1 + 8 = 9 and index 36 gives 1 + 253 = 254.
        text[i] = static_cast<char>(1 + (i * 7 + seed) % 255);
        // Every 37th byte, the first included, becomes a line break, which grows to two bytes in
        // the file, so pieces read from the store and bytes written do not stay in step.
        if (i % 37 == 0) text[i] = '\1';
    }
    return text;
}

// Notes longer than the pieces the writer reads at a time, ending on either side of a piece's
// end, and crossing the 16 KB pages of an expanded store; written and read back as the shared
// reader reads them.
TEST_P(PxFile, LongNotesAcrossPagesWrittenAndReadBack) {
    struct note {
        int width, height, flags;
        std::string text;
    };
    // The lengths 1023, 1024 and 1025 end just before, at and just after a 1024-byte boundary, and
    // 20000 is more than one 16 KB page of 16384 bytes. The differing widths show which note is at
    // fault when the files differ, and the last text ends in a line break and an opener that must
    // vanish.
    const std::vector<note> notes{
        {40, 12, 4, long_text(1023, 1)},
        {41, 12, 4, long_text(1024, 2)},
        {42, 12, 4, long_text(1025, 3)},
        {43, 12, 4, long_text(20000, 4)},
        {44, 12, 4, ""},
        {45, 12, 4, long_text(3000, 5) + "\1\2"},
    };
    std::string stored;
    std::string expected = px_front();
    for (const note& n : notes) {
        stored += window(n.width, n.height, n.flags, n.text);
        expected += px_note(n.width, n.height, n.flags, n.text);
    }
    fill_store(stored + nul);
    file_slot out = slot_for("C:\\LONG.PX");
    ASSERT_EQ(write_px_file(out), 1);
    const std::string written = read_file(drive.path / "LONG.PX");
    EXPECT_EQ(written, expected);

    fill_store(window(5, 5, 5, "other") + nul);
    ASSERT_EQ(read_px_file(out), 1);
    // The store cannot be compared with the windows first filled in: the texts contain GS, CR and
    // LF bytes, which the reader takes as note ends and line breaks. The shared reader works on
    // the same written bytes in one buffer, so its result is the one to expect.
    std::vector<std::uint8_t> data(qv::formats::store_capacity);
    const std::uint32_t length =
        qv::formats::px_read_buffer(reinterpret_cast<const std::uint8_t*>(written.data()),
                                    written.size(), data.data(), qv::formats::store_capacity);
    // A length of 0 would make the comparison below meaningless, since even a file without notes
    // gives a final NUL.
    ASSERT_NE(length, 0U);
    EXPECT_EQ(store_bytes(), std::string(data.begin(), data.begin() + length));
}

// The front must be written even when there are no windows, because the reader finds the notes
// section by it; the file then reads back as the same empty store.
TEST_P(PxFile, EmptyStoreWritesTheFrontOnly) {
    fill_store(nul);
    file_slot out = slot_for("C:\\E.PX");
    ASSERT_EQ(write_px_file(out), 1);
    EXPECT_EQ(read_file(drive.path / "E.PX"), px_front());
    ASSERT_EQ(read_px_file(out), 1);
    EXPECT_EQ(store_bytes(), nul);
}

// The notes must come back as a window-data file would load: data one byte short of the
// capacity fit, the capacity itself does not, wherever the end falls (text, header, final NUL).
TEST_P(PxFile, NotesThatOverrunTheStoreAreRefused) {
    // Messages must be on, as the test checks both which message came and that it took a key.
    screen::message_display.messages_enabled = true;
    record_messages();
    // A small capacity keeps the sums easy to follow. A text of 58 bytes takes 4 + 58 + 1 = 63
    // bytes and fits; 59 make 64 and are refused. Two lines of 29 joined by a line break also make
    // 59. In the header case the first window takes 60 bytes, and the second needs 5 more before
    // the final NUL.
    const store_pos capacity = 64;
    text_store.store_limit = text_store.store_start + capacity;
    struct limit_case {
        const char* name;
        std::string notes;
        bool fits;
    };
    // One window of text t: 4 + t bytes, then the final NUL: capacity - 1 bytes when t = 59.
    const limit_case cases[] = {
        {"text one short of the capacity", "9 3 4\r\n" + std::string(58, 'x') + gs + "\r\n", true},
        {"text reaching the capacity", "9 3 4\r\n" + std::string(59, 'x') + gs + "\r\n", false},
        {"text far past the limit", "9 3 4\r\n" + std::string(500, 'x') + gs + "\r\n", false},
        {"end of file in the last text byte that fits", "9 3 4\r\n" + std::string(58, 'x'), true},
        {"a header past the limit",
         "9 3 4\r\n" + std::string(56, 'x') + gs + "\r\n9 3 4\r\ny" + gs + "\r\n", false},
        {"line breaks count as bytes",
         "9 3 4\r\n" + std::string(29, 'x') + "\r\n" + std::string(29, 'y') + gs + "\r\n", false},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_store(window(10, 2, 4, "old") + nul);
        messages_shown.clear();
        paths_shown.clear();
        // The Esc is queued before the read because a message would otherwise wait for a key.
        // Whether it is still there afterwards tells if a message was shown and waited.
        keyboard_push(key_word_esc);
        int result = read_px(px_front() + c.notes);
        EXPECT_EQ(result, c.fits ? 1 : 0);
        if (c.fits) {
            EXPECT_TRUE(keyboard_has_key()) << "no message waited";
            EXPECT_EQ(messages_shown, std::vector<int>{});
            // Takes the unused Esc away, so that it cannot answer a message of a later step or
            // case.
            screen::read_key();
            // And the window-data load agrees: what was read saves and loads back (quietly:
            // the load's missing settings files would report themselves).
            const std::string read = store_bytes();
            screen::message_display.messages_enabled = false;
            window_file.new_file_mark = true;
            ASSERT_EQ(save_window_file(slot_for("C:\\BACK.WD")), 1);
            ASSERT_EQ(load_window_file(slot_for("C:\\BACK.WD")), 1);
            EXPECT_EQ(store_bytes(), read);
            screen::message_display.messages_enabled = true;
        } else {
            // The old window was filled in before the read, so a single NUL shows that a refused
            // file leaves neither the old windows nor the first part of the new notes.
            EXPECT_EQ(store_bytes(), nul) << "the store is emptied";
            EXPECT_EQ(text_store.current_window, 0U);
            EXPECT_EQ(paths_shown, std::vector<std::string>{"C:\\IN.PX"});
            EXPECT_EQ(messages_shown, std::vector<int>{message_file_too_large});
            EXPECT_FALSE(keyboard_has_key()) << "message 134 waited for its Esc";
        }
    }
}

// A read error is no end of the file: the notes read before it are not the file's notes, and
// the load fails as a read fails (154 with the path, the Esc taken), leaving the store empty.
TEST_P(PxFile, ReadErrorIsNoEndOfTheFile) {
    screen::message_display.messages_enabled = true;
    record_messages();
    // Two reads at least: the error comes in the middle of the file, after a whole block.
    const std::size_t block = store::buffers.transfer_size;
    ASSERT_GT(block, 0U);
    const std::string text(block + 2000, 't');
    const std::string file = px_front() + "40 12 4\r\n" + text + gs + "\r\n";
    const std::string whole = window(40, 12, 4, text) + nul;
    struct error_case {
        const char* name;
        std::uint64_t from_byte;
    };
    // In the last case the failing byte is the LF after the final GS, so the note was already
    // complete when the error came. The load must fail all the same.
    const error_case cases[] = {
        {"in the first read", 0},
        {"after the first block", block + 1000},
        {"at the last byte", file.size() - 1},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is read without the fault in each round, so the failure that follows can
        // come from nothing but the fault.
        ASSERT_EQ(read_px(file), 1) << "the whole file reads without the error";
        // Compared inside ASSERT_TRUE, so that a mismatch does not print both stores of many
        // thousand bytes.
        ASSERT_TRUE(store_bytes() == whole);
        fill_store(window(10, 2, 4, "old") + nul);
        messages_shown.clear();
        paths_shown.clear();
        qv::test::fail_dos_reads("C:\\IN.PX", c.from_byte);
        keyboard_push(key_word_esc);
        EXPECT_EQ(read_px(file), 0);
        // The fault must be taken off here, because the next round begins with a read that has to
        // succeed.
        qv::test::fail_dos_reads("", 0);
        EXPECT_TRUE(store_bytes() == nul) << "the store is emptied";
        EXPECT_EQ(text_store.current_window, 0U);
        EXPECT_EQ(paths_shown, std::vector<std::string>{"C:\\IN.PX"});
        EXPECT_EQ(messages_shown, std::vector<int>{message_read_failed});
        EXPECT_FALSE(keyboard_has_key()) << "message 154 waited for its Esc";
    }
}

// A conversion after another load: the old current window lies inside the new notes' text, and
// the save's store check must not take it for a damaged window.
TEST_P(PxFile, StaleCurrentWindowDoesNotCorruptTheNotes) {
    screen::message_display.messages_enabled = true;
    record_messages();
    // A damage flag left from an earlier repair would have the save report repairs never made.
    for (bool damaged_before : {false, true}) {
        SCOPED_TRACE(damaged_before ? "damage flag left set" : "damage flag clear");
        std::string old_windows;
        // The windows "w0" to "w9" take 6 bytes each and "w10" to "w19" take 7, so the last one
        // begins 10 * 6 + 9 * 7 = 123 bytes into the store. The new note takes 304 bytes and
        // covers that position.
        for (int i = 0; i < 20; ++i) old_windows += window(10, 2, 4, "w" + std::to_string(i));
        fill_store(old_windows + nul);
        text_store.damaged = damaged_before;
        // Guards the set-up: with a current window near the start of the store, the test would not
        // have a stale position well inside the new text.
        ASSERT_GT(text_store.current_window, text_store.store_start + 40);

        const std::string notes = "40 12 4\r\n" + std::string(300, 'n') + gs + "\r\n";
        ASSERT_EQ(read_px(px_front() + notes), 1);
        const std::string expected = window(40, 12, 4, std::string(300, 'n')) + nul;
        EXPECT_EQ(store_bytes(), expected);

        messages_shown.clear();
        keyboard_push(key_word_esc); // for a report, were one shown
        window_file.new_file_mark = true;
        ASSERT_EQ(save_window_file(slot_for("C:\\NOTE.WD")), 1);
        // Compared again after the save, because a repair would change the store itself and not
        // just the file.
        EXPECT_EQ(store_bytes(), expected);
        // The windows follow the settings header, which takes the first 32 bytes of the file.
        EXPECT_EQ(read_file(drive.path / "NOTE.WD").substr(32), expected);
        // Other reports may appear during the save; the test asks just that no repair is among
        // them.
        EXPECT_EQ(
            std::count(messages_shown.begin(), messages_shown.end(), message_windows_repaired), 0);
        while (keyboard_has_key()) screen::read_key();
    }
}

struct PxDestination : PxFile {
    // Starts nothing, because the test must write the old file first and then start the drive with
    // the options of each case.
    void SetUp() override {}
};

INSTANTIATE_TEST_SUITE_P(Placements, PxDestination, ::testing::Values(0), placement_name);

// A destination the user agreed to replace stays whole when the new one cannot be written.
TEST_P(PxDestination, FullOrProtectedDiskKeepsTheOldFile) {
    struct disk_case {
        const char* options;
        int message;
    };
    // With almost no free space the file can be created but not filled, and on a read-only drive
    // it cannot even be created, so the two cases stop the writer at different steps and expect
    // different messages.
    for (const disk_case c :
         {disk_case{",free=1", message_write_failed}, disk_case{",ro", message_cannot_create}}) {
        SCOPED_TRACE(c.options);
        // Written from the host side before the drive gets its limits, which would otherwise stand
        // in the way of the old file too.
        write_file(drive.path / "OLD.PX", "the old notes");
        set_up_drive(c.options);
        screen::message_display.messages_enabled = true;
        // Needed again in each round, after set_up_drive has started the installer anew; it also
        // clears the lists of the round before.
        record_messages();
        fill_store(window(40, 12, 4, std::string(3000, 'z')) + nul);
        keyboard_push(key_word_esc);
        EXPECT_EQ(write_px_file(slot_for("C:\\OLD.PX")), 0);
        EXPECT_EQ(read_file(drive.path / "OLD.PX"), "the old notes");
        // The failed attempt must leave no hold file behind either, so the drive holds just what
        // it held before.
        EXPECT_FALSE(read_file_if_present(drive.path / hold_file_name).has_value());
        EXPECT_EQ(messages_shown, std::vector<int>{c.message});
        EXPECT_EQ(paths_shown, std::vector<std::string>{"C:\\OLD.PX"}) << "never the hold file";
        EXPECT_FALSE(keyboard_has_key()) << "the error waited for its Esc";
    }
}

} // namespace
