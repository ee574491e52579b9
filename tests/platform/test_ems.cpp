/*
 * Checks the expanded-memory driver on a board of eight pages, both through the ems_fn_ calls,
 * which give the driver's status byte, and through the plainer calls built for the program. Pages
 * are allocated under a handle and mapped into the page frame, and ordinary memory reads and
 * writes at frame addresses then reach the mapped page. The two map calls order their arguments
 * differently: ems_fn_map takes the physical page before the logical one, ems_map the logical page
 * first.
 */
#include "platform_fixture.h"

#include "platform/ems.h"
#include "platform/memory.h"

using namespace qv::platform;
using namespace qv::test;

namespace {

struct Ems : Machine {
    void SetUp() override {
        host.ems_pages = 8;
        start();
    }
    // The linear address of an offset in one of the frame's 16384-byte pages: page 3, offset 10
    // lies 3 * 16384 + 10 = 49162 bytes into the frame.
    static std::uint32_t frame(int physical, std::uint32_t offset = 0) {
        return ems_frame_linear + static_cast<std::uint32_t>(physical) * ems_page_bytes + offset;
    }
};

TEST_F(Ems, DriverReportsVersionFrameAndCounts) {
    std::uint8_t version = 0;
    EXPECT_EQ(ems_fn_version(version), 0);
    // One decimal digit in each half of the byte: version 4.0.
    EXPECT_EQ(version, 0x40);
    std::uint16_t segment = 0;
    EXPECT_EQ(ems_fn_frame(segment), 0);
    EXPECT_EQ(segment, 0xE000);
    EXPECT_EQ(ems_frame_segment(), 0xE000);
    std::uint16_t free = 0, total = 0;
    EXPECT_EQ(ems_fn_page_counts(free, total), 0);
    EXPECT_EQ(free, 8);
    EXPECT_EQ(total, 8);
}

TEST_F(Ems, AllocationStatuses) {
    struct allocation {
        std::uint16_t pages;
        std::uint8_t status;
        std::uint16_t free_after;
    };
    // The cases share one board and depend on their order: 5 of 8 pages leave 3, so 4 are refused
    // and 3 still fit. Asking for more than the board has gives 87h, for more than is free 88h,
    // and a refusal takes no pages.
    const allocation cases[] = {
        {0, 0x89, 8},               // zero pages
        {9, 0x87, 8},               // more than the board has
        {5, 0x00, 3}, {4, 0x88, 3}, // more than are still free
        {3, 0x00, 0}, {1, 0x88, 0},
    };
    for (const allocation& c : cases) {
        std::uint16_t handle = 0;
        EXPECT_EQ(ems_fn_allocate(c.pages, handle), c.status) << c.pages << " pages";
        std::uint16_t free = 0, total = 0;
        ems_fn_page_counts(free, total);
        EXPECT_EQ(free, c.free_after) << c.pages << " pages";
    }
}

TEST_F(Ems, HandlesAreDistinctAndReleasedPagesReturn) {
    trace_capture trace;
    int first = ems_allocate(5);
    int second = ems_allocate(2);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    // 8 - 5 - 2 leaves one page; releasing the first handle brings back its five.
    EXPECT_EQ(ems_free_bytes(), 1u * 16384);
    ems_release(static_cast<std::uint16_t>(first));
    EXPECT_EQ(ems_free_bytes(), 6u * 16384);
    EXPECT_EQ(ems_fn_release(static_cast<std::uint16_t>(first)), 0x83); // already released
    // The second release of the same handle failed and left no line in the trace.
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"ems-allocate 5 " + std::to_string(first),
                                                       "ems-allocate 2 " + std::to_string(second),
                                                       "ems-release " + std::to_string(first)}));
}

TEST_F(Ems, MapStatuses) {
    std::uint16_t handle = 0;
    ASSERT_EQ(ems_fn_allocate(2, handle), 0);
    struct mapping {
        std::uint16_t handle;
        std::uint8_t physical;
        std::uint16_t logical;
        std::uint8_t status;
    };
    // Only one handle has been given out, so the next number and 200 are both unknown to the
    // driver.
    const mapping cases[] = {
        {handle, 0, 0, 0x00},
        {handle, 3, 1, 0x00},
        {handle, 0, 2, 0x8A},                                 // logical page beyond the allocation
        {handle, 4, 0, 0x8B},                                 // physical page beyond the frame
        {static_cast<std::uint16_t>(handle + 1), 0, 0, 0x83}, // no such handle
        {200, 0, 0, 0x83},
    };
    for (const mapping& c : cases)
        EXPECT_EQ(ems_fn_map(c.handle, c.physical, c.logical), c.status)
            << "handle " << c.handle << " physical " << int(c.physical) << " logical " << c.logical;
    // The logical page comes first here, so -1 is the logical page.
    EXPECT_EQ(ems_map(handle, -1, 0), 0); // refused without asking the driver
    EXPECT_EQ(ems_map(handle, 1, 2), 1);
}

TEST_F(Ems, FrameReachesTheMappedLogicalPage) {
    int handle = ems_allocate(3);
    ASSERT_GT(handle, 0);
    const auto h = static_cast<std::uint16_t>(handle);
    ASSERT_EQ(ems_map(h, 2, 0), 1);
    // Written to logical page 2. Mapping page 1 in its place must hide the byte without losing it,
    // and mapping page 2 again must bring it back.
    mem_put(frame(0, 10), 0x77);
    ASSERT_EQ(ems_map(h, 1, 0), 1);
    EXPECT_NE(mem_get(frame(0, 10)), 0x77); // another bank now
    mem_put(frame(0, 10), 0x55);
    ASSERT_EQ(ems_map(h, 2, 0), 1);
    EXPECT_EQ(mem_get(frame(0, 10)), 0x77);
    // Logical page 1 now appears in the frame's last page and still holds the byte written to it
    // through the first.
    ASSERT_EQ(ems_map(h, 1, 3), 1);
    EXPECT_EQ(mem_get(frame(3, 10)), 0x55);
    // The frame is never backed by conventional memory while the driver is in.
    EXPECT_EQ(memory.bytes[frame(0, 10)], 0);
}

TEST_F(Ems, OneLogicalPageInTwoPhysicalPagesIsOneBank) {
    int handle = ems_allocate(1);
    ASSERT_GT(handle, 0);
    const auto h = static_cast<std::uint16_t>(handle);
    ASSERT_EQ(ems_map(h, 0, 1), 1);
    ASSERT_EQ(ems_map(h, 0, 2), 1);
    mem_put(frame(1, 16383), 0xA5);
    EXPECT_EQ(mem_get(frame(2, 16383)), 0xA5);
    // The pointer leads straight into the bank, so a write through it also shows in the other
    // page.
    std::uint8_t* through_two = mem_ptr(frame(2, 0));
    through_two[200] = 0x3C;
    EXPECT_EQ(mem_get(frame(1, 200)), 0x3C);
    // A word across the edge of physical page 1 ends in physical page 2, the same bank.
    mem_put_word(frame(1, 16383), 0xBEEF);
    EXPECT_EQ(mem_get(frame(2, 0)), 0xBE);
    EXPECT_EQ(mem_get(frame(1, 0)), 0xBE);
}

TEST_F(Ems, ReleasedPagesLeaveTheFrame) {
    int handle = ems_allocate(1);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(ems_map(static_cast<std::uint16_t>(handle), 0, 0), 1);
    mem_put(frame(0, 1), 0x10);
    ems_release(static_cast<std::uint16_t>(handle));
    // With no page mapped the frame reads as FFh, not as the byte that was written.
    EXPECT_EQ(mem_get(frame(0, 1)), 0xFF);
}

TEST_F(Ems, BadStatusHidesTheFreeMemory) {
    // The driver stays present with its eight pages, but a bad status makes the free memory count
    // as 0, so a caller must not take presence alone as usable memory.
    ems.status = 0x81;
    EXPECT_TRUE(ems_present());
    EXPECT_FALSE(ems_status_ok());
    EXPECT_EQ(ems_free_bytes(), 0u);
}

} // namespace
