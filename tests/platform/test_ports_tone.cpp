/*
 * Drives the timer and speaker ports as a program would and checks the tone lines that appear in
 * the trace. Nothing here asks for a tone directly: the pitch comes from the divisor written to
 * port 0x42 and the length from the clock ticks waited before the speaker is switched off.
 */
#include "platform_fixture.h"

#include "platform/clock.h"
#include "platform/ports.h"

using namespace qv::platform;
using namespace qv::test;

namespace {

// The program's way of waiting: read the tick count, then read until it changes.
std::uint16_t wait_for_tick() {
    const std::uint16_t start = bios_ticks();
    std::uint16_t now = start;
    while (now == start) now = bios_ticks();
    return now;
}

// A tone as the program sounds it on the timer and the speaker port.
void sound(std::uint16_t divisor, int ticks) {
    // 0xB6 sets timer channel 2 to take its divisor low byte first, so the order of the next two
    // writes matters: 800 is 0x0320 and goes out as 0x20, then 0x03.
    port_out(0x43, 0xB6);
    port_out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
    port_out(0x42, static_cast<std::uint8_t>(divisor >> 8));
    // Waiting for a change first starts the tone on a tick boundary; otherwise its first tick
    // could be cut short.
    wait_for_tick();
    // Bits 0 and 1 switch the speaker on, and the other bits of the port are kept. A divisor of 0
    // leaves it silent, yet the pause is still traced, as in "tone 0 3".
    if (divisor != 0) port_out(0x61, port_in(0x61) | 0x03);
    for (int i = 0; i < ticks; ++i) wait_for_tick();
    port_out(0x61, port_in(0x61) & 0xFC);
}

using Speaker = Machine;

TEST_F(Speaker, TonesAreDerivedFromThePortSequence) {
    trace_capture trace;
    sound(800, 1);
    sound(0, 3);
    sound(1400, 4);
    EXPECT_EQ(trace.lines_starting("tone"),
              (std::vector<std::string>{"tone 800 1", "tone 0 3", "tone 1400 4"}));
    EXPECT_EQ(ports.timer2_divisor, 1400);
    EXPECT_EQ(ports.timer_command, 0xB6);
}

TEST_F(Speaker, ToneLengthDoesNotDependOnEarlierClockReads) {
    for (int earlier_reads = 0; earlier_reads < 3; ++earlier_reads) {
        trace_capture trace;
        for (int i = 0; i < earlier_reads; ++i) bios_ticks();
        sound(0, 2);
        for (int i = 0; i < earlier_reads; ++i) bios_ticks();
        sound(700, 2);
        EXPECT_EQ(trace.lines_starting("tone"),
                  (std::vector<std::string>{"tone 0 2", "tone 700 2"}))
            << earlier_reads << " reads before";
    }
}

TEST_F(Speaker, SpeakerPortIsTracedAndReadBack) {
    trace_capture trace;
    port_out(0x61, 0x4F);
    EXPECT_EQ(port_in(0x61), 0x4F);
    port_out(0x43, 0xB6); // the timer ports are not traced
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"port 061 4F"}));
}

TEST_F(Speaker, SpeakerSwitchedWithoutADivisorIsNoTone) {
    trace_capture trace;
    port_out(0x61, 0x03);
    wait_for_tick();
    port_out(0x61, 0x00);
    EXPECT_TRUE(trace.lines_starting("tone").empty());
}

TEST_F(Speaker, EachProgrammedDivisorGivesOneTone) {
    trace_capture trace;
    sound(600, 1);
    // Switching off again is not another tone.
    port_out(0x61, 0x00);
    EXPECT_EQ(trace.lines_starting("tone").size(), 1u);
}

} // namespace
