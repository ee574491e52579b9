// The video session over the virtual PC: the display found at start, the session's mode, page
// and cursor shape, the screen saved into the text store and everything put back at the end,
// in both placements of the store.
#include "installer_fixture.h"
#include "message_file_builder.h"

#include "platform/bios_data.h"
#include "platform/bios_video.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "screen/screen_output.h"
#include "startup/startup.h"
#include "startup/video_session.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::installer::startup;
using namespace qv::test;
namespace formats = qv::formats;

namespace {

// Selects where the text store lands: start_up gives the virtual PC 8 EMS pages for expanded and
// none for conventional, then asserts that the store really went there.
enum class placement { conventional, expanded };

// The seven words of the global record the session reads, with their built-in values.
struct session_settings {
    // 0 puts the found shape back at the end, 2 leaves the display's standard shape instead, and
    // with 1 or 3 the session sets no shape at all.
    std::uint16_t cursor_mode = 0;       // 44
    // Non-zero forbids mode changes: a PC found in mode 1 still reports mode 1 during the session,
    // although video_session.mode says 3.
    std::uint16_t keep_mode = 0;         // 50
    // 0 skips the check for a monochrome card showing graphics, so such a card stays in graphics
    // for the whole session.
    std::uint16_t look_for_mono = 1;     // 52
    // 0 sends mode changes through the BIOS: mode 6 then comes back as "video-mode 6 bios" instead
    // of "direct".
    std::uint16_t direct_modes = 1;      // 54
    // Sets the order of save and mode change. With 1 the screen is saved and restored in the
    // session's mode; with 0 it is saved in the found mode, and restored only after that mode is
    // back.
    std::uint16_t save_after_change = 1; // 56
    // Non-zero takes a monochrome display to mode 3, so the session runs at B800 instead of B000.
    std::uint16_t force_colour = 0;      // 58
    // Works only together with direct_modes; with that at 0, mode 3 is still set through the BIOS.
    std::uint16_t direct_mode_3 = 0;     // 60
};

// These helpers change one setting and leave the other six at their built-in values, so a case
// differs from the plain one in a single respect.
session_settings with_cursor_mode(std::uint16_t v) {
    session_settings s;
    s.cursor_mode = v;
    return s;
}
session_settings keeping_the_mode() {
    session_settings s;
    s.keep_mode = 1;
    return s;
}
session_settings saving_before_the_change() {
    session_settings s;
    s.save_after_change = 0;
    return s;
}
session_settings forcing_colour() {
    session_settings s;
    s.force_colour = 1;
    return s;
}

// start_up writes this into the BIOS data area. It differs from the 0x30 and 0x3F expected after
// some mode changes, so a palette that was kept can be told from one that was reset.
constexpr std::uint8_t palette_found = 0x25;
// Row in the high byte, column in the low byte, as the BIOS packs a cursor position.
constexpr std::uint16_t cursor_found = 0x0509; // row 5, column 9 (0-based)

// One row of the table: the state of the PC before the session, then what the session must do and
// leave behind. The defaults describe a colour display in text, so a row names only what departs
// from that. Designated initialisers must follow the order of these fields.
struct session_case {
    const char* name;
    std::uint8_t mode; // what the BIOS reports at start
    // The card shows graphics while the BIOS still reports mode 7, so mode alone cannot describe
    // this state.
    bool mono_graphics = false;
    std::uint8_t page = 0;
    // Unlike both standard shapes, 0607 and 0C0D, so a shape put back cannot be mistaken for one
    // the session set.
    std::uint16_t shape = 0x0D0E;
    session_settings settings{};
    bool mouse = false;
    // Expected
    bool colour = true;
    // 3 or 7. The expected video segment follows from it: B800 for 3, B000 for 7.
    std::uint8_t session_mode = 3;
    // The exact trace lines in exact order, after session_events has dropped unrelated ones; an
    // extra or a swapped event fails the case.
    std::vector<std::string> start_events;
    std::vector<std::string> end_events;
    // False where the found screen is not saved, as in mode 19: the store's save area keeps its
    // mark, saved_segment is 0 and the session's drawing stays in memory.
    bool restored = true;
    // Stays at the found value where the mode is not changed or comes back directly in 4 or 6; the
    // cases that end with a BIOS mode set expect 0x30, or 0x3F for mode 6.
    std::uint8_t palette_after = palette_found;
    int bios_mode_after = -1; // -1: the mode found
};

// These strings must match the trace text to the letter, since events are compared as whole lines.
const std::string colour_shape = "cursor-shape 0607";
const std::string mono_shape = "cursor-shape 0C0D";
const std::string save_b800 = "screen-save B800";
const std::string restore_b800 = "screen-restore B800";
const std::string save_b000 = "screen-save B000";
const std::string restore_b000 = "screen-restore B000";

// The rows run in groups: built-in settings, mode never changed, saved before the change, colour
// forced, then cursor modes and single switches. With built-in settings the start goes mode or
// page, shape, save, and the end goes restore, mode or page, shape. Mode 224 is the trace's number
// for the monochrome card in graphics.
const session_case session_cases[] = {
    {.name = "mode 3",
     .mode = 3,
     .start_events = {colour_shape, save_b800},
     .end_events = {restore_b800, "cursor-shape 0D0E"}},
    {.name = "mode 3 on page 2",
     .mode = 3,
     .page = 2,
     .start_events = {"page 0", colour_shape, save_b800},
     .end_events = {restore_b800, "page 2", "cursor-shape 0D0E"}},
    {.name = "mode 3 with a mouse",
     .mode = 3,
     .mouse = true,
     .start_events = {"mouse off", colour_shape, save_b800},
     .end_events = {restore_b800, "cursor-shape 0D0E", "mouse on"}},
    {.name = "mode 7",
     .mode = 7,
     .shape = 0x0B0C,
     .colour = false,
     .session_mode = 7,
     .start_events = {mono_shape, save_b000},
     .end_events = {restore_b000, "cursor-shape 0B0C"}},
    {.name = "mode 7 found with the colour shape",
     .mode = 7,
     .shape = 0x0607,
     .colour = false,
     .session_mode = 7,
     .start_events = {mono_shape, save_b000},
     .end_events = {restore_b000, mono_shape}},
    {.name = "mode 7 in graphics",
     .mode = 7,
     .mono_graphics = true,
     .shape = 0x0B0C,
     .colour = false,
     .session_mode = 7,
     .start_events = {"video-mode 7 direct", mono_shape, save_b000},
     .end_events = {restore_b000, "video-mode 224 direct", "cursor-shape 0B0C"}},
    {.name = "mode 1",
     .mode = 1,
     .start_events = {"video-mode 3 bios", colour_shape, save_b800},
     .end_events = {restore_b800, "video-mode 1 bios", "cursor-shape 0D0E"},
     .palette_after = 0x30},
    {.name = "mode 6",
     .mode = 6,
     .start_events = {"video-mode 3 bios", colour_shape, save_b800},
     .end_events = {restore_b800, "video-mode 6 direct", "cursor-shape 0D0E"}},
    {.name = "mode 4",
     .mode = 4,
     .start_events = {"video-mode 3 bios", colour_shape, save_b800},
     .end_events = {restore_b800, "video-mode 4 direct", "cursor-shape 0D0E"}},
    {.name = "mode 19",
     .mode = 19,
     .start_events = {"video-mode 3 bios", colour_shape},
     .end_events = {"video-mode 19 bios", "cursor-shape 0D0E"},
     .restored = false,
     .palette_after = 0x30},

    {.name = "mode 1, never change the mode",
     .mode = 1,
     .settings = keeping_the_mode(),
     .start_events = {colour_shape, save_b800},
     .end_events = {restore_b800, "cursor-shape 0D0E"}},
    {.name = "mode 6, never change the mode",
     .mode = 6,
     .settings = keeping_the_mode(),
     .start_events = {colour_shape, save_b800},
     .end_events = {restore_b800, "cursor-shape 0D0E"}},
    {.name = "mode 7 in graphics, never change the mode",
     .mode = 7,
     .mono_graphics = true,
     .shape = 0x0B0C,
     .settings = keeping_the_mode(),
     .colour = false,
     .session_mode = 7,
     .start_events = {mono_shape, save_b000},
     .end_events = {restore_b000, "cursor-shape 0B0C"}},
    {.name = "mode 19, never change the mode",
     .mode = 19,
     .settings = keeping_the_mode(),
     .start_events = {colour_shape},
     .end_events = {"cursor-shape 0D0E"},
     .restored = false},

    {.name = "mode 1, saved before the mode change",
     .mode = 1,
     .settings = saving_before_the_change(),
     .start_events = {save_b800, "video-mode 3 bios", colour_shape},
     .end_events = {"video-mode 1 bios", "cursor-shape 0D0E", restore_b800},
     .palette_after = 0x30},
    {.name = "mode 3, saved before the mode change",
     .mode = 3,
     .settings = saving_before_the_change(),
     .start_events = {save_b800, colour_shape},
     .end_events = {"cursor-shape 0D0E", restore_b800}},
    {.name = "mode 7 in graphics, saved before the mode change",
     .mode = 7,
     .mono_graphics = true,
     .shape = 0x0B0C,
     .settings = saving_before_the_change(),
     .colour = false,
     .session_mode = 7,
     .start_events = {save_b000, "video-mode 7 direct", mono_shape},
     .end_events = {"video-mode 224 direct", "cursor-shape 0B0C", restore_b000}},
    {.name = "mode 19, saved before the mode change",
     .mode = 19,
     .settings = saving_before_the_change(),
     .start_events = {"video-mode 3 bios", colour_shape},
     .end_events = {"video-mode 19 bios", "cursor-shape 0D0E"},
     .restored = false,
     .palette_after = 0x30},

    {.name = "mode 3, colour forced",
     .mode = 3,
     .settings = forcing_colour(),
     .start_events = {colour_shape, save_b800},
     .end_events = {restore_b800, "cursor-shape 0D0E"}},
    {.name = "mode 7, colour forced",
     .mode = 7,
     .shape = 0x0B0C,
     .settings = forcing_colour(),
     .start_events = {"video-mode 3 bios", colour_shape, save_b800},
     .end_events = {restore_b800, "video-mode 7 direct", "cursor-shape 0B0C"},
     .palette_after = 0x30},
    {.name = "mode 7 in graphics, colour forced",
     .mode = 7,
     .mono_graphics = true,
     .shape = 0x0B0C,
     .settings = forcing_colour(),
     .start_events = {"video-mode 3 bios", colour_shape, save_b800},
     .end_events = {restore_b800, "video-mode 224 direct", "cursor-shape 0B0C"},
     .palette_after = 0x30,
     .bios_mode_after = 3}, // the card's own switch leaves the BIOS bytes alone

    {.name = "mode 3, cursor mode 2",
     .mode = 3,
     .settings = with_cursor_mode(2),
     .start_events = {colour_shape, save_b800},
     .end_events = {restore_b800, colour_shape}},
    {.name = "mode 7, cursor mode 2",
     .mode = 7,
     .shape = 0x0B0C,
     .settings = with_cursor_mode(2),
     .colour = false,
     .session_mode = 7,
     .start_events = {mono_shape, save_b000},
     .end_events = {restore_b000, mono_shape}},
    {.name = "mode 3, emulated cursor",
     .mode = 3,
     .settings = with_cursor_mode(3),
     .start_events = {save_b800},
     .end_events = {restore_b800}},
    {.name = "mode 1, cursor mode 1",
     .mode = 1,
     .settings = with_cursor_mode(1),
     .start_events = {"video-mode 3 bios", save_b800},
     .end_events = {restore_b800, "video-mode 1 bios"},
     .palette_after = 0x30},
    {.name = "mode 7 in graphics, not looked for",
     .mode = 7,
     .mono_graphics = true,
     .shape = 0x0B0C,
     .settings =
         [] {
             session_settings s;
             // Without the check there is no "video-mode 7 direct" at the start and nothing to
             // switch back at the end; only the shape and the screen are handled.
             s.look_for_mono = 0;
             return s;
         }(),
     .colour = false,
     .session_mode = 7,
     .start_events = {mono_shape, save_b000},
     .end_events = {restore_b000, "cursor-shape 0B0C"}},
    {.name = "mode 6 through the BIOS",
     .mode = 6,
     .settings =
         [] {
             session_settings s;
             // Compare with the plain mode 6 case: the direct way back keeps palette 0x25, while
             // the way through the BIOS leaves 0x3F.
             s.direct_modes = 0;
             return s;
         }(),
     .start_events = {"video-mode 3 bios", colour_shape, save_b800},
     .end_events = {restore_b800, "video-mode 6 bios", "cursor-shape 0D0E"},
     .palette_after = 0x3F},
    {.name = "mode 1, mode 3 set directly",
     .mode = 1,
     .settings =
         [] {
             session_settings s;
             // Only the step into mode 3 becomes direct; the return to mode 1 goes through the
             // BIOS as before.
             s.direct_mode_3 = 1;
             return s;
         }(),
     .start_events = {"video-mode 3 direct", colour_shape, save_b800},
     .end_events = {restore_b800, "video-mode 1 bios", "cursor-shape 0D0E"},
     .palette_after = 0x30},
    {.name = "mode 1, mode 3 directly only with the direct modes",
     .mode = 1,
     .settings =
         [] {
             session_settings s;
             s.direct_mode_3 = 1;
             // This switch wins over direct_mode_3, so the expected start event is "video-mode 3
             // bios".
             s.direct_modes = 0;
             return s;
         }(),
     .start_events = {"video-mode 3 bios", colour_shape, save_b800},
     .end_events = {restore_b800, "video-mode 1 bios", "cursor-shape 0D0E"},
     .palette_after = 0x30},
};

// Picks the trace lines that belong to the session by their beginnings. "screen-" covers both save
// and restore, and "mouse" both on and off; port writes fall through to false and are checked by
// DirectModes instead.
bool session_event(const std::string& line) {
    for (const char* prefix : {"video-mode", "cursor-shape", "page", "screen-", "mouse"})
        if (line.starts_with(prefix)) return true;
    return false;
}

// Filters the half-open range from..to, so one trace can be cut at a line count: the start gets
// 0..started and the end gets started..size, with no line in both. A range past the trace's end is
// cut short.
std::vector<std::string> session_events(const std::vector<std::string>& lines, std::size_t from,
                                        std::size_t to) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < to && i < lines.size(); ++i)
        if (session_event(lines[i])) out.push_back(lines[i]);
    return out;
}

// Copies the video memory from offset 0 of the segment, characters and attributes alike, so that
// whole screens can be compared with ==.
std::array<std::uint8_t, formats::screen_bytes> screen_bytes_at(std::uint16_t segment) {
    std::array<std::uint8_t, formats::screen_bytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = mem_get(linear_address(segment, 0) + static_cast<std::uint32_t>(i));
    return bytes;
}

struct VideoSession : ::testing::TestWithParam<placement> {
    temp_dir drive;
    catch_program_end catcher{program_end_hook};

    // The installer started as the program starts it, on a display in the case's state.
    void start_up(const session_case& c) {
        // The host must be complete before reset_installer takes it, and the settings and the
        // user's screen state come last, after start_installer, so that the session meets exactly
        // the case's values.
        host_settings host;
        host.drives = "C=" + drive.path.string();
        host.video_mode = c.mode;
        host.mono_graphics = c.mono_graphics;
        host.mouse = c.mouse;
        host.ems_pages = GetParam() == placement::expanded ? 8 : 0;
        reset_installer(host);
        write_file(drive.path / "MENU.WD", minimal_message_file());
        start_installer();
        // A fatal assertion returns from this helper only, not from the test; the caller has to
        // look at HasFatalFailure before going on.
        ASSERT_EQ(text_store.in_expanded_memory, GetParam() == placement::expanded);
        const session_settings& s = c.settings;
        // All seven words are written, even those equal to the built-in values, so a case does not
        // depend on what start-up put into the record.
        set_record_word(settings.global, global_cursor_mode, s.cursor_mode);
        set_record_word(settings.global, global_keep_video_mode, s.keep_mode);
        set_record_word(settings.global, global_look_for_mono_graphics, s.look_for_mono);
        set_record_word(settings.global, global_direct_modes, s.direct_modes);
        set_record_word(settings.global, global_save_after_mode_change, s.save_after_change);
        set_record_word(settings.global, global_force_colour, s.force_colour);
        set_record_word(settings.global, global_direct_mode_3, s.direct_mode_3);
        // What the user left: a page, a cursor and its shape, a palette.
        if (c.page != 0) bios_select_page(c.page);
        // 0x0509 is split into row 5 and column 9 and set on the case's own page, since the BIOS
        // keeps one cursor position for each page.
        bios_set_cursor(c.page, cursor_found >> 8, cursor_found & 0xFF);
        // Shape and palette go straight into the BIOS data area, the place the session is expected
        // to put them back to.
        mem_put_word(bda_cursor_shape, c.shape);
        mem_put(bda_palette, palette_found);
    }
};

// Runs the whole table once for each placement. A case goes through start, checks during the
// session, drawing over the screen, end, and checks that the found state is back.
TEST_P(VideoSession, ModesFoundAndSettings) {
    for (const session_case& c : session_cases) {
        SCOPED_TRACE(c.name);
        start_up(c);
        // Without this a failed start_up would let the case go on with a store in the wrong place.
        if (HasFatalFailure()) return;
        // A mark in the save area shows whether the session wrote there.
        std::array<std::uint8_t, formats::screen_bytes> mark{};
        mark.fill(0xA5);
        // The second pointer names the last byte itself, not one past it, hence &mark.back().
        store_write(mark.data(), &mark.back(), text_store.screen_save);
        // Created only now, so that the calls made while starting up and preparing the screen do
        // not appear among the session's events.
        trace_capture trace;
        // Read before the session because its value is not known in advance; comparing it
        // afterwards shows a write at the resident part's end.
        const std::uint8_t resident_last = store_get_byte(text_store.resident_end);

        start_video_session();
        // The number of lines so far divides the trace: below it lies the start, from it on the
        // end.
        const std::size_t started = trace.lines().size();
        EXPECT_EQ(session_events(trace.lines(), 0, started), c.start_events);
        EXPECT_EQ(colour_sets.colour_display, c.colour);
        EXPECT_EQ(video_session.mode, c.session_mode);
        EXPECT_EQ(display.video_segment, c.session_mode == 3 ? 0xB800 : 0xB000);
        EXPECT_EQ(bios_get_video_mode().page, 0);
        // When the mode is kept, the BIOS goes on reporting the found one, for example 6, while
        // the session works as if in mode 3.
        EXPECT_EQ(bios_get_video_mode().mode, c.settings.keep_mode != 0 ? c.mode : c.session_mode);
        // The card stays in graphics for two reasons, a forbidden change or a skipped check. With
        // colour forced neither holds, and the card is expected out of graphics as well.
        const bool card_left_in_graphics =
            c.mono_graphics && (c.settings.keep_mode != 0 || c.settings.look_for_mono == 0);
        EXPECT_EQ(ports.mono_graphics, card_left_in_graphics);
        // The cursor waits in the bottom-right corner of the session page.
        std::uint16_t position = 0, shape = 0;
        bios_get_cursor(0, position, shape);
        // 0x18 is row 24 and 0x4F column 79, both counted from 0.
        EXPECT_EQ(position, 0x184F);

        // The store's screen save area holds the screen of the session's start.
        const auto at_start = screen_bytes_at(display.video_segment);
        std::array<std::uint8_t, formats::screen_bytes> saved{};
        // store_read takes the last position inclusive, so the area ends at screen_bytes - 1.
        ASSERT_EQ(store_read(text_store.screen_save,
                             text_store.screen_save + formats::screen_bytes - 1, saved.data()),
                  1);
        EXPECT_EQ(saved, c.restored ? at_start : mark);
        // 0 records that no screen was saved, which goes with the end events that lack a
        // screen-restore.
        EXPECT_EQ(video_session.saved_segment, c.restored ? display.video_segment : 0);
        // Nothing around the area was touched.
        EXPECT_EQ(store_get_byte(text_store.resident_end), resident_last);
        EXPECT_EQ(store_get_byte(text_store.store_start), 0);

        // The session draws over all of it.
        fill_rect(1, 1, 80, 25, 'Z', 0x12);
        // Kept in a local so that the checks after the end look at the session's screen whatever
        // the end does to display.
        const std::uint16_t session_segment = display.video_segment;
        end_video_session();
        EXPECT_EQ(session_events(trace.lines(), started, trace.lines().size()), c.end_events);
        if (c.restored)
            EXPECT_EQ(screen_bytes_at(session_segment), at_start);
        else
            EXPECT_EQ(mem_get(linear_address(session_segment, 0)), 'Z');

        const video_mode_info info = bios_get_video_mode();
        // -1 stands for the mode found. Only the forced colour case on a card in graphics names
        // another: it expects 3, as the switch back to 224 does not write the BIOS mode byte.
        EXPECT_EQ(info.mode, c.bios_mode_after < 0 ? c.mode : c.bios_mode_after);
        EXPECT_EQ(info.page, c.page);
        EXPECT_EQ(ports.mono_graphics, c.mono_graphics);
        // Asks for the cursor of the user's page, not of page 0 on which the session worked.
        bios_get_cursor(c.page, position, shape);
        EXPECT_EQ(position, cursor_found);
        EXPECT_EQ(mem_get(bda_palette), c.palette_after);
        EXPECT_EQ(store_get_byte(text_store.store_start), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, VideoSession,
                         ::testing::Values(placement::conventional, placement::expanded),
                         [](const auto& info) {
                             return info.param == placement::expanded ? "Expanded" : "Conventional";
                         });

// The port writes of a trace, in order.
std::vector<std::string> port_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.starts_with("port ")) out.push_back(line);
    return out;
}

// Builds the expected writes for a run of controller registers from 0 up: first the register
// number to the index port, then its value to the data port. For "3D4", "3D5" and {"38", "28"} it
// gives 3D4 00, 3D5 38, 3D4 01, 3D5 28.
std::vector<std::string> controller_writes(const std::string& index, const std::string& data,
                                           const std::vector<std::string>& values) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        char reg[8];
        // The mask keeps the number to two hex digits, in the form the trace prints.
        std::snprintf(reg, sizeof reg, "%02X", static_cast<unsigned>(i & 0xFF));
        out.push_back("port " + index + " " + reg);
        out.push_back("port " + data + " " + values[i]);
    }
    return out;
}

// Strings the parts of an expected sequence together in the order given, so a test can write
// single ports and register runs side by side.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Checks mode changes at the level of port writes. SetUp starts a default PC; a test that needs
// another host, or a fresh one for each case, calls start_up again.
struct DirectModes : ::testing::Test {
    temp_dir drive;
    catch_program_end catcher{program_end_hook};
    void SetUp() override { start_up(host_settings{}); }

    // Started as the program starts, with a store to save the screen into.
    void start_up(host_settings host) {
        // The host is taken by value because the drive is filled in here, whatever the caller
        // passed.
        host.drives = "C=" + drive.path.string();
        reset_installer(host);
        write_file(drive.path / "MENU.WD", minimal_message_file());
        start_installer();
    }
};

TEST_F(DirectModes, Mode6FromRowBThenThePaletteRemembered) {
    bios_set_video_mode(3);
    // No session has been started here, so the remembered palette is set by hand; set_video_mode
    // must write it last.
    video_session.palette = 0x25;
    trace_capture trace;
    set_video_mode(6);
    // The mode control port gets 00 before the sixteen registers are loaded and its final value
    // after them. The colour select port is written twice, first 3F and then the remembered 25, so
    // 0x25 is what both the port and the BIOS byte hold at the end.
    EXPECT_EQ(port_lines(trace.lines()),
              joined({{"port 3D8 00"},
                      controller_writes("3D4", "3D5",
                                        {"38", "28", "2D", "0A", "7F", "06", "64", "70", "02", "01",
                                         "06", "07", "00", "00", "00", "00"}),
                      {"port 3D8 1E", "port 3D9 3F", "port 3D9 25"}}));
    EXPECT_EQ(mem_get(bda_video_mode), 6);
    EXPECT_EQ(mem_get_word(bda_video_columns), 80);
    EXPECT_EQ(mem_get_word(bda_video_page_bytes), 0x4000);
    EXPECT_EQ(mem_get(bda_palette), 0x25);
    EXPECT_EQ(ports.colour_select, 0x25);
    // Register 6 is the seventh value of the run above, 64.
    EXPECT_EQ(ports.crtc_colour[6], 0x64);
}

TEST_F(DirectModes, EachModeItsRowAndValues) {
    struct mode_case {
        std::uint8_t mode;
        const char* index;
        const char* mode_control;
        // Modes 4 and 5 end with the remembered palette as a third write; modes 3 and 7 stop after
        // the colour select.
        std::vector<std::string> tail; // mode control, colour select, palette
        std::uint16_t columns;
        std::uint16_t page_bytes;
        std::uint8_t register_9;
    };
    const mode_case cases[] = {
        {3, "3D4", "3D8 00", {"port 3D8 29", "port 3D9 30"}, 80, 0x1000, 0x07},
        {4, "3D4", "3D8 00", {"port 3D8 2A", "port 3D9 30", "port 3D9 25"}, 40, 0x4000, 0x01},
        {5, "3D4", "3D8 00", {"port 3D8 2E", "port 3D9 30", "port 3D9 25"}, 40, 0x4000, 0x01},
        {7, "3B4", "3B8 01", {"port 3B8 29", "port 3B9 30"}, 80, 0x1000, 0x0D},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        start_up(host_settings{});
        // Needed for the mode 3 row, which would otherwise go through the BIOS and write no ports.
        // It follows start_up, which sets up the record anew.
        set_record_word(settings.global, global_direct_mode_3, 1);
        // Beginning in a 40-column mode makes the 80 columns expected of modes 3 and 7 a visible
        // change.
        bios_set_video_mode(1);
        video_session.palette = 0x25;
        trace_capture trace;
        set_video_mode(c.mode);
        const auto writes = port_lines(trace.lines());
        // One opening write, sixteen index and data pairs, then the tail: 35 writes for mode 3, 36
        // for mode 4. The assertion is fatal because the lines below index into the list.
        ASSERT_EQ(writes.size(), 1 + 32 + c.tail.size());
        EXPECT_EQ(writes.front(), std::string("port ") + c.mode_control);
        EXPECT_EQ(writes[1], std::string("port ") + c.index + " 00");
        EXPECT_EQ(
            std::vector<std::string>(writes.end() - static_cast<long>(c.tail.size()), writes.end()),
            c.tail);
        EXPECT_EQ(trace.lines_starting("video-mode"),
                  (std::vector<std::string>{"video-mode " + std::to_string(c.mode) + " direct"}));
        EXPECT_EQ(mem_get(bda_video_mode), c.mode);
        EXPECT_EQ(mem_get_word(bda_video_columns), c.columns);
        EXPECT_EQ(mem_get_word(bda_video_page_bytes), c.page_bytes);
        // Mode 7 programs the monochrome controller at 3B4, the others the colour one at 3D4.
        const std::uint8_t* crtc = c.mode == 7 ? ports.crtc_mono : ports.crtc_colour;
        EXPECT_EQ(crtc[9], c.register_9);
    }
}

// Follows a monochrome card from graphics to text and back. Looking at the card's memory is not
// enough to know its state, so the detection is repeated between the switches and must agree with
// the last one made.
TEST_F(DirectModes, MonochromeGraphicsCardSwitches) {
    host_settings host;
    host.mono_graphics = true;
    start_up(host);
    // Start-up painted its screen into the card's memory, which now looks like text; the card
    // is still known to show graphics.
    EXPECT_EQ(video.mode, 224);
    {
        read_video_state();
        EXPECT_EQ(video.mode, 224);
        // The block ends this trace before the second one begins, so the two switches are checked
        // apart.
        trace_capture trace;
        start_video_session();
        // Both switches load twelve registers, not the sixteen of the other direct modes.
        EXPECT_EQ(port_lines(trace.lines()),
                  joined({{"port 3B8 20"},
                          controller_writes("3B4", "3B5",
                                            {"61", "50", "52", "0F", "19", "06", "19", "19", "02",
                                             "0D", "0B", "0C"}),
                          {"port 3B8 28"}}));
        EXPECT_FALSE(ports.mono_graphics);
    }
    // The session's screen looks like text; the card is known to be in text now.
    read_video_state();
    EXPECT_EQ(video.mode, 7);
    trace_capture trace;
    end_video_session();
    // The way into graphics needs one more write, 3BF, and it has to come before the mode control.
    EXPECT_EQ(port_lines(trace.lines()),
              joined({{"port 3BF 01", "port 3B8 02"},
                      controller_writes(
                          "3B4", "3B5",
                          {"35", "2D", "2E", "07", "5B", "02", "57", "57", "02", "03", "00", "00"}),
                      {"port 3B8 0A"}}));
    EXPECT_TRUE(ports.mono_graphics);
    EXPECT_EQ(mem_get(bda_video_mode), 7); // neither switch touches the BIOS data
}

// Covers modes that are set through the BIOS even with the direct modes allowed. A BIOS mode set
// normally clears the screen; the 'Q' in the first cell shows that set_video_mode keeps it, and no
// port may be written directly.
TEST_F(DirectModes, SetModeThroughTheBiosKeepsTheScreen) {
    for (std::uint8_t mode : {0, 1, 2, 13, 19}) {
        SCOPED_TRACE(int(mode));
        start_up(host_settings{});
        mem_put(colour_video_linear, 'Q');
        trace_capture trace;
        set_video_mode(mode);
        EXPECT_EQ(trace.lines_starting("video-mode"),
                  (std::vector<std::string>{"video-mode " + std::to_string(mode) + " bios"}));
        EXPECT_TRUE(port_lines(trace.lines()).empty());
        EXPECT_EQ(mem_get(colour_video_linear), 'Q');
    }
}

} // namespace
