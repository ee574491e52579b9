/*
 * Checks the emulated megabyte of memory together with the interrupt vectors and the mouse and
 * expanded memory drivers that show themselves in it. A program finds a driver through its vector
 * and the bytes in the driver's segment, so the tests look at those bytes as well as at the calls.
 * Tests that need a driver change host and then call start again before looking for it.
 */
#include "platform_fixture.h"

#include "platform/ems.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/mouse.h"

using namespace qv::platform;
using namespace qv::test;

namespace {

bool vector_is_null(far_address address) {
    return address.segment == 0 && address.offset == 0;
}

using Vectors = Machine;

TEST_F(Vectors, TableHoldsOffsetThenSegment) {
    set_interrupt_vector(0x21, far_address{0x1234, 0x5678});
    // Each vector takes four bytes, so number 0x21 has its offset at 0x84 and its segment at 0x86.
    EXPECT_EQ(mem_get_word(0x21 * 4), 0x5678);
    EXPECT_EQ(mem_get_word(0x21 * 4 + 2), 0x1234);
    far_address back = get_interrupt_vector(0x21);
    EXPECT_EQ(back.segment, 0x1234);
    EXPECT_EQ(back.offset, 0x5678);
}

TEST_F(Vectors, MouseVectorFollowsConfiguration) {
    EXPECT_TRUE(vector_is_null(get_interrupt_vector(mouse_vector)));
    EXPECT_EQ(mouse_reset(), 0);

    host.mouse = true;
    start();
    far_address handler = get_interrupt_vector(mouse_vector);
    ASSERT_FALSE(vector_is_null(handler));
    // The presence test looks at the first byte of the handler: a bare IRET means no driver.
    EXPECT_NE(mem_get(linear_address(handler.segment, handler.offset)), 0xCF);
    EXPECT_EQ(mouse_reset(), 0xFFFF);
}

TEST_F(Vectors, MouseTracesItsFunctionsOnlyWhenInstalled) {
    {
        trace_capture trace;
        mouse_reset();
        mouse_driver_off();
        mouse_driver_on();
        EXPECT_TRUE(trace.lines().empty());
    }
    host.mouse = true;
    start();
    trace_capture trace;
    mouse_reset();
    mouse_driver_off();
    EXPECT_FALSE(mouse.enabled);
    mouse_driver_on();
    EXPECT_TRUE(mouse.enabled);
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"mouse reset", "mouse off", "mouse on"}));
}

TEST_F(Vectors, ExpandedMemoryVectorAndDeviceName) {
    EXPECT_TRUE(vector_is_null(get_interrupt_vector(ems_vector)));
    EXPECT_FALSE(ems_present());
    EXPECT_EQ(ems_free_bytes(), 0u);

    host.ems_pages = 3;
    start();
    far_address driver = get_interrupt_vector(ems_vector);
    ASSERT_FALSE(vector_is_null(driver));
    std::string name;
    // The device name is found at offset 10 of the driver's segment; the offset stored in the
    // vector plays no part.
    for (int i = 0; i < 8; ++i)
        name += static_cast<char>(mem_get(linear_address(driver.segment, 10 + i)));
    EXPECT_EQ(name, "EMMXXXX0");
    EXPECT_TRUE(ems_present());
    EXPECT_TRUE(ems_status_ok());
    EXPECT_EQ(ems_free_bytes(), 3u * 16384);
}

TEST_F(Vectors, PresenceTestReadsTheDeviceNameInMemory) {
    host.ems_pages = 1;
    start();
    far_address driver = get_interrupt_vector(ems_vector);
    // One wrong letter hides a driver that is still configured, so the presence test has to read
    // memory on each call and not rely on an earlier answer.
    mem_put(linear_address(driver.segment, 10), 'X');
    EXPECT_FALSE(ems_present());
    EXPECT_EQ(ems_free_bytes(), 0u);
    mem_put(linear_address(driver.segment, 10), 'E');
    // The name is whole again here, so this time the null vector alone makes the driver absent.
    set_interrupt_vector(ems_vector, far_address{});
    EXPECT_FALSE(ems_present());
}

using Memory = Machine;

TEST_F(Memory, NearPointersAreTheDataSegment) {
    *near_ptr(0x1234) = 0xAB;
    EXPECT_EQ(mem_get(linear_address(program_data_segment, 0x1234)), 0xAB);
    EXPECT_EQ(near_offset(near_ptr(0xFFFF)), 0xFFFF);
}

TEST_F(Memory, AddressesWrapAtOneMegabyte) {
    mem_put(0x100005, 0x42);
    EXPECT_EQ(mem_get(0x5), 0x42);
    // The word straddles the end of memory: its low byte 0x22 takes the last address and its high
    // byte 0x11 wraps to address 0.
    mem_put_word(0xFFFFF, 0x1122);
    EXPECT_EQ(mem_get(0xFFFFF), 0x22);
    EXPECT_EQ(mem_get(0x0), 0x11);
}

TEST_F(Memory, FrameIsPlainMemoryWithoutTheDriver) {
    mem_put(ems_frame_linear + 5, 0x33);
    EXPECT_EQ(mem_get(ems_frame_linear + 5), 0x33);
    EXPECT_EQ(memory.bytes[ems_frame_linear + 5], 0x33);
}

TEST_F(Memory, UnmappedFramePageReadsFFWhateverWasWritten) {
    host.ems_pages = 2;
    start();
    // The driver is present but no page has been mapped, so the write is dropped and reads give
    // 0xFF.
    mem_put(ems_frame_linear + 100, 0x12);
    EXPECT_EQ(mem_get(ems_frame_linear + 100), 0xFF);
    EXPECT_EQ(mem_get_word(ems_frame_linear + 3 * 16384 + 7), 0xFFFF);
    // An unmapped address counts as a run of a single byte, so code working in runs advances there
    // one byte at a time.
    EXPECT_EQ(mem_contiguous_bytes(ems_frame_linear + 100), 1u);
    // Nothing reached conventional memory behind the frame.
    EXPECT_EQ(memory.bytes[ems_frame_linear + 100], 0);
}

TEST_F(Memory, ContiguousRegionsEndAtPageAndFrameEdges) {
    host.ems_pages = 4;
    start();
    int handle = ems_allocate(1);
    ASSERT_GT(handle, 0);
    // The handle's only page, number 0, goes to frame page 1, which starts 16384 bytes into the
    // frame.
    ASSERT_EQ(ems_map(static_cast<std::uint16_t>(handle), 0, 1), 1);
    // A run stops at the page edge because the next frame page need not be mapped to adjoining
    // memory: 100 bytes in, 16284 remain.
    EXPECT_EQ(mem_contiguous_bytes(ems_frame_linear + 16384 + 100), 16384u - 100);
    // Ordinary memory below the frame stops at the frame's first byte, so a start 10 bytes before
    // it gives 10.
    EXPECT_EQ(mem_contiguous_bytes(ems_frame_linear - 10), 10u);
    EXPECT_EQ(mem_contiguous_bytes(colour_video_linear), ems_frame_linear - colour_video_linear);
}

} // namespace
