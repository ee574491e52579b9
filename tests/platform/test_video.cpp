/*
 * Checks the emulated display from two sides: through video BIOS calls and through writes to the
 * display controller's ports. The results are read back from the BIOS data, video memory, the port
 * state and the trace lines. A BIOS mode set fills in the BIOS data, whereas port writes leave
 * them alone and show in the port state instead. A test that needs another display card changes
 * the host settings first and then calls start().
 */
#include "platform_fixture.h"

#include "platform/bios_data.h"
#include "platform/bios_video.h"
#include "platform/memory.h"
#include "platform/ports.h"

using namespace qv::platform;
using namespace qv::test;

namespace {

using BiosVideo = Machine;

TEST_F(BiosVideo, ModeSetWritesTheBiosData) {
    struct expected {
        std::uint8_t mode;
        std::uint16_t columns;
        std::uint16_t page_bytes;
        std::uint16_t shape;
        std::uint16_t crtc;
    };
    const expected cases[] = {
        {0, 40, 0x0800, 0x0607, 0x3D4}, {1, 40, 0x0800, 0x0607, 0x3D4},
        {2, 80, 0x1000, 0x0607, 0x3D4}, {3, 80, 0x1000, 0x0607, 0x3D4},
        {4, 40, 0x4000, 0x0607, 0x3D4}, {6, 80, 0x4000, 0x0607, 0x3D4},
        {7, 80, 0x1000, 0x0B0C, 0x3B4}, {19, 40, 0xFA00, 0x0607, 0x3D4},
    };
    for (const expected& c : cases) {
        // Leave traces of an earlier state that the mode set must replace.
        bios_set_video_mode(3);
        // Page 2 makes the active page and the page offset non-zero, so the zeros expected below
        // must come from the mode set.
        bios_select_page(2);
        bios_set_cursor(2, 5, 6);
        bios_set_cursor_shape(0x2000);

        bios_set_video_mode(c.mode);
        const std::string which = "mode " + std::to_string(c.mode);
        EXPECT_EQ(mem_get(bda_video_mode), c.mode) << which;
        EXPECT_EQ(mem_get_word(bda_video_columns), c.columns) << which;
        EXPECT_EQ(mem_get_word(bda_video_page_bytes), c.page_bytes) << which;
        EXPECT_EQ(mem_get_word(bda_video_page_offset), 0) << which;
        EXPECT_EQ(mem_get(bda_active_page), 0) << which;
        // Each page's cursor takes one word, so + 4 is the word of page 2, which held row 5,
        // column 6 before the mode set.
        EXPECT_EQ(mem_get_word(bda_cursor_positions + 4), 0) << which;
        EXPECT_EQ(mem_get_word(bda_cursor_shape), c.shape) << which;
        EXPECT_EQ(mem_get_word(bda_crtc_port), c.crtc) << which;
        // The BIOS call must report the same state as the raw BIOS data checked above.
        video_mode_info info = bios_get_video_mode();
        EXPECT_EQ(info.mode, c.mode) << which;
        EXPECT_EQ(info.columns, c.columns) << which;
        EXPECT_EQ(info.page, 0) << which;
    }
}

TEST_F(BiosVideo, ModeSetClearsTheScreenUnlessBitSevenAsksToKeepIt) {
    mem_put(colour_video_linear, 'Q');
    mem_put(colour_video_linear + 1, 0x1E);
    {
        trace_capture trace;
        // 0x83 is mode 3 with bit 7 (0x80) added. The bit keeps the screen contents, and neither
        // the trace nor the stored mode byte shows it.
        bios_set_video_mode(0x83);
        EXPECT_EQ(trace.lines(), (std::vector<std::string>{"video-mode 3 bios"}));
    }
    EXPECT_EQ(mem_get(colour_video_linear), 'Q');
    EXPECT_EQ(mem_get(bda_video_mode), 3);
    bios_set_video_mode(3);
    // The word is read low byte first: character 0x20, a blank, then attribute 0x07. The blank has
    // replaced the Q.
    EXPECT_EQ(mem_get_word(colour_video_linear), 0x0720);
}

TEST_F(BiosVideo, PageSelectionMovesTheShownCells) {
    trace_capture trace;
    bios_select_page(1);
    EXPECT_EQ(mem_get(bda_active_page), 1);
    // A page in mode 3 takes 0x1000 bytes, so page 1 begins 4096 bytes into video memory.
    EXPECT_EQ(mem_get_word(bda_video_page_offset), 4096);
    EXPECT_EQ(video_shown_cells(), mem_ptr(colour_video_linear + 4096));
    EXPECT_EQ(bios_get_video_mode().page, 1);
    bios_set_cursor_shape(0x0607);
    // The whole trace is compared, so the mode query in between must not add a line.
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"page 1", "cursor-shape 0607"}));
}

TEST_F(BiosVideo, CursorPerPage) {
    bios_set_cursor(0, 24, 79);
    bios_set_cursor(3, 2, 7);
    bios_set_cursor_shape(0x0C0D);
    std::uint16_t position = 0, shape = 0;
    bios_get_cursor(0, position, shape);
    // The row is in the high byte and the column in the low byte, both counted from 0: row 24 is
    // 0x18 and column 79 is 0x4F.
    EXPECT_EQ(position, 0x184F);
    // The shape was set without naming a page, yet the query for page 0 returns it; only positions
    // are kept per page.
    EXPECT_EQ(shape, 0x0C0D);
    bios_get_cursor(3, position, shape);
    EXPECT_EQ(position, 0x0207);
}

TEST_F(BiosVideo, MonochromeShowsSegmentB000) {
    host.video_mode = 7;
    start();
    EXPECT_TRUE(video_is_monochrome());
    EXPECT_EQ(video_shown_cells(), mem_ptr(mono_video_linear));
    EXPECT_EQ(bios_get_video_mode().mode, 7);
    EXPECT_EQ(mem_get_word(bda_cursor_shape), 0x0B0C);
}

TEST_F(BiosVideo, MonochromeGraphicsCardHoldsNoText) {
    host.mono_graphics = true;
    start();
    EXPECT_EQ(bios_get_video_mode().mode, 7);
    EXPECT_TRUE(ports.mono_graphics);
    EXPECT_TRUE(video_is_monochrome());
    int text_like = 0;
    // Steps of 42 from 0 to 3990 give 96 samples, so the limit of 48 is half of them. The step is
    // even, so in a text screen each sample falls on a character byte and not on an attribute.
    for (std::uint32_t offset = 0; offset <= 3990; offset += 42) {
        const std::uint8_t byte = mem_get(mono_video_linear + offset);
        // The ranges take in the blank (0x20) up to 'z', and the shades, box lines and blocks from
        // 0xB0 to 0xDF. A blank text screen therefore counts as text.
        if ((byte >= 0x20 && byte <= 0x7A) || (byte >= 0xB0 && byte <= 0xDF)) ++text_like;
    }
    EXPECT_LE(text_like, 48);

    // A text card in mode 7 looks like text to the same test.
    host.mono_graphics = false;
    host.video_mode = 7;
    start();
    text_like = 0;
    for (std::uint32_t offset = 0; offset <= 3990; offset += 42) {
        const std::uint8_t byte = mem_get(mono_video_linear + offset);
        if ((byte >= 0x20 && byte <= 0x7A) || (byte >= 0xB0 && byte <= 0xDF)) ++text_like;
    }
    EXPECT_GT(text_like, 48);
}

// The display controller programmed by hand, as a program sets a mode without the BIOS.
struct DirectMode : Machine {
    // Writes the off value to the mode control port (base + 4), then loads 16 controller registers
    // through the index port and the data port after it, and writes the real mode control value
    // last. Register i receives 0x40 + i, so a value read back tells which register it came from:
    // register 9 holds 0x49.
    static void program(std::uint16_t base, std::uint8_t off_value, std::uint8_t mode_control) {
        port_out(base + 4, off_value);
        for (std::uint8_t i = 0; i < 16; ++i) {
            port_out(base, i);
            port_out(base + 1, static_cast<std::uint8_t>(0x40 + i));
        }
        port_out(base + 4, mode_control);
    }
};

TEST_F(DirectMode, ModeControlValuesGiveTheirModes) {
    struct expected {
        std::uint16_t base;
        std::uint8_t mode_control;
        int mode;
    };
    // The value 0x29 appears twice: the port base decides whether it means mode 3 (0x3D4) or mode
    // 7 (0x3B4).
    const expected cases[] = {
        {0x3D4, 0x29, 3}, {0x3D4, 0x2A, 4}, {0x3D4, 0x2E, 5}, {0x3D4, 0x1E, 6}, {0x3B4, 0x29, 7},
    };
    for (const expected& c : cases) {
        trace_capture trace;
        program(c.base, c.base == 0x3D4 ? 0 : 1, c.mode_control);
        // Exactly one mode line is expected for each sequence, so the off value and the register
        // writes must not be reported as mode sets.
        auto modes = trace.lines_starting("video-mode");
        EXPECT_EQ(modes,
                  (std::vector<std::string>{"video-mode " + std::to_string(c.mode) + " direct"}))
            << "mode control " << int(c.mode_control);
        EXPECT_EQ(ports.direct_mode, c.mode);
    }
}

TEST_F(DirectMode, RegisterWritesAreRecordedAndTraced) {
    trace_capture trace;
    program(0x3D4, 0, 0x29);
    port_out(0x3D9, 0x30);
    EXPECT_EQ(ports.crtc_colour[9], 0x49);
    EXPECT_EQ(ports.mode_control_colour, 0x29);
    EXPECT_EQ(ports.colour_select, 0x30);
    // Reading a register takes two steps: select its number at 0x3D4, then read the data at 0x3D5.
    port_out(0x3D4, 9);
    EXPECT_EQ(port_in(0x3D5), 0x49);
    const auto lines = trace.lines();
    // Stops the test here if the trace is too short, as the lines below are read by index.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "port 3D8 00");
    EXPECT_EQ(lines[1], "port 3D4 00");
    EXPECT_EQ(lines[2], "port 3D5 40");
    EXPECT_EQ(trace.lines_starting("port 3D9"), (std::vector<std::string>{"port 3D9 30"}));
    // The BIOS data stay as they were: the program writes them itself.
    EXPECT_EQ(mem_get(bda_video_mode), 3);
}

TEST_F(DirectMode, DirectSettingWithItsBiosBytesLandsInTheBiosState) {
    // Starting in mode 6 makes the stored mode differ from the result. The port writes do not
    // change that byte; the mem_put of 3 does.
    bios_set_video_mode(6);
    program(0x3D4, 0, 0x29);
    mem_put(bda_video_mode, 3);
    mem_put(bda_video_columns, 80);
    mem_put(bda_video_page_bytes, 0x10);
    const video_mode_info info = bios_get_video_mode();
    EXPECT_EQ(info.mode, 3);
    EXPECT_EQ(info.columns, 80);
    EXPECT_FALSE(video_is_monochrome());
    EXPECT_EQ(video_shown_cells(), mem_ptr(colour_video_linear));
}

TEST_F(DirectMode, MonochromeGraphicsCardSwitchesBothWays) {
    host.mono_graphics = true;
    start();
    trace_capture trace;
    // To text: mode control 20h, the text registers, mode control 28h.
    port_out(0x3B8, 0x20);
    for (std::uint8_t i = 0; i < 12; ++i) {
        port_out(0x3B4, i);
        port_out(0x3B5, 0x61);
    }
    // Mode control 20h and the new registers do not end graphics yet. The switch comes with 28h,
    // which adds bit 3 (08h) to 20h.
    EXPECT_TRUE(ports.mono_graphics);
    port_out(0x3B8, 0x28);
    EXPECT_FALSE(ports.mono_graphics);
    // To graphics page 0: configuration 1, mode control 02h, the registers, mode control 0Ah.
    port_out(0x3BF, 0x01);
    port_out(0x3B8, 0x02);
    // The same holds on the way back: 02h alone leaves the card in text, and 0Ah, which is 02h
    // with bit 3 added, completes the switch.
    EXPECT_FALSE(ports.mono_graphics);
    port_out(0x3B8, 0x0A);
    EXPECT_TRUE(ports.mono_graphics);
    EXPECT_EQ(trace.lines_starting("video-mode"),
              (std::vector<std::string>{"video-mode 7 direct", "video-mode 224 direct"}));
    EXPECT_EQ(trace.lines_starting("port 3BF"), (std::vector<std::string>{"port 3BF 01"}));
    // The BIOS mode byte is 7 after both switches; only the port state and the trace tell text
    // from graphics.
    EXPECT_EQ(mem_get(bda_video_mode), 7);
}

TEST_F(DirectMode, GraphicsNeedTheConfigurationPort) {
    host.video_mode = 7;
    start();
    // The same 0Ah switches to graphics in the test above, but there 01h was written to port 3BFh
    // first.
    port_out(0x3B8, 0x0A);
    EXPECT_FALSE(ports.mono_graphics);
}

TEST_F(DirectMode, BiosModeSetEndsMonochromeGraphics) {
    host.mono_graphics = true;
    start();
    // A BIOS mode set must also undo state that belongs to the ports, or the display would still
    // count as monochrome in mode 3.
    bios_set_video_mode(3);
    EXPECT_FALSE(ports.mono_graphics);
    EXPECT_FALSE(video_is_monochrome());
}

} // namespace
