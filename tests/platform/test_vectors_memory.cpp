/*
 * Exercises a simulated PC's real-mode memory: the interrupt table, the mouse and expanded memory
 * drivers found through it, the wrap at 1 MB and the paged frame. The tests work on shared machine
 * state such as memory and ems, and where a driver is wanted they set the host option first and
 * then call start(). The block tests take single-byte mem_get and mem_put as the reference. They
 * run the same ranges through mem_read, mem_write and mem_find and demand the same outcome, so a
 * change to how one byte is accessed must be matched in the block calls.
 */
#include "platform_fixture.h"

#include "platform/ems.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/mouse.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace qv::platform;
using namespace qv::test;

namespace {

bool vector_is_null(far_address address) {
    return address.segment == 0 && address.offset == 0;
}

using Vectors = Machine;

TEST_F(Vectors, TableHoldsOffsetThenSegment) {
    set_interrupt_vector(0x21, far_address{0x1234, 0x5678});
    // Each vector takes four bytes, so 21h lies at linear 84h: the offset word at 84h and the
    // segment word at 86h.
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
        // This capture ends with its block, before the machine starts again with a mouse, so the
        // two halves of the test cannot mix their lines.
        trace_capture trace;
        mouse_reset();
        mouse_driver_off();
        mouse_driver_on();
        EXPECT_TRUE(trace.lines().empty());
    }
    host.mouse = true;
    start();
    // Opened after start(), so the exact comparison below sees just the three mouse calls and
    // nothing the start may trace.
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
    // The name is read at offset 10 of the handler's segment; the offset part of the vector plays
    // no role.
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
    // One changed letter is enough to hide the driver, although its vector still stands.
    mem_put(linear_address(driver.segment, 10), 'X');
    EXPECT_FALSE(ems_present());
    EXPECT_EQ(ems_free_bytes(), 0u);
    // The name is repaired first, so the null vector alone must account for the second refusal.
    mem_put(linear_address(driver.segment, 10), 'E');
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
    // The low byte 22h goes to the last address, FFFFFh, and the high byte 11h wraps round to
    // address 0.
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
    mem_put(ems_frame_linear + 100, 0x12);
    EXPECT_EQ(mem_get(ems_frame_linear + 100), 0xFF);
    EXPECT_EQ(mem_get_word(ems_frame_linear + 3 * 16384 + 7), 0xFFFF);
    // An unmapped address gives a run of one byte, even though the rest of the page is unmapped
    // too.
    EXPECT_EQ(mem_contiguous_bytes(ems_frame_linear + 100), 1u);
    // Nothing reached conventional memory behind the frame.
    EXPECT_EQ(memory.bytes[ems_frame_linear + 100], 0);
}

TEST_F(Memory, ContiguousRegionsEndAtPageAndFrameEdges) {
    host.ems_pages = 4;
    start();
    int handle = ems_allocate(1);
    ASSERT_GT(handle, 0);
    // The arguments after the handle are the logical page, then the physical one: logical page 0
    // appears in the second quarter of the frame.
    ASSERT_EQ(ems_map(static_cast<std::uint16_t>(handle), 0, 1), 1);
    // The address lies 100 bytes into a mapped page, so 16384 - 100 = 16284 bytes remain before
    // the run must end.
    EXPECT_EQ(mem_contiguous_bytes(ems_frame_linear + 16384 + 100), 16384u - 100);
    EXPECT_EQ(mem_contiguous_bytes(ems_frame_linear - 10), 10u);
    EXPECT_EQ(mem_contiguous_bytes(colour_video_linear), ems_frame_linear - colour_video_linear);
}

// Block moves ----------------------------------------------------------------------------

// Everything an access can reach: conventional memory, the board's pages and the bus.
struct memory_image {
    std::vector<std::uint8_t> bytes;
    std::vector<std::array<std::uint8_t, ems_page_bytes>> pages;
    std::uint8_t open_bus;
    // Compares the three members in full, so a stray write anywhere in them makes two images
    // unequal.
    bool operator==(const memory_image&) const = default;
};

memory_image image() {
    return {std::vector<std::uint8_t>(memory.bytes.begin(), memory.bytes.end()), ems.pages,
            memory.open_bus};
}

// Puts back contents only. Handles and page mappings are not part of an image, so a test must
// leave them alone between image() and restore().
void restore(const memory_image& saved) {
    std::copy(saved.bytes.begin(), saved.bytes.end(), memory.bytes.begin());
    ems.pages = saved.pages;
    memory.open_bus = saved.open_bus;
}

// The factor 13 is odd, so i * 13 alone would repeat every 256 bytes; i / 253 breaks that
// repetition. With seed 1, byte 0 is 1 but byte 256 is 3328 + 1 + 1 = 3330, which is 2 in eight
// bits, so an access that is off by 256 shows.
std::vector<std::uint8_t> pattern(std::size_t count, unsigned seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 13 + i / 253 + seed) & 0xFF);
    return bytes;
}

// A frame whose physical pages 0 and 2 show two logical pages and 1 and 3 nothing, every byte
// patterned.
struct BlockMoves : Machine {
    void SetUp() override {
        Machine::SetUp();
        host.ems_pages = 4;
        start();
        const int handle = ems_allocate(2);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(ems_map(static_cast<std::uint16_t>(handle), 0, 0), 1);
        ASSERT_EQ(ems_map(static_cast<std::uint16_t>(handle), 1, 2), 1);
        // This fill also overwrites the interrupt table at address 0, so the allocation and
        // mappings that need the driver come before it.
        const std::vector<std::uint8_t> bytes = pattern(memory_size_bytes, 1);
        std::copy(bytes.begin(), bytes.end(), memory.bytes.begin());
        for (std::size_t page = 0; page < ems.pages.size(); ++page) {
            // A different seed for each page makes the same offset differ between pages, so a
            // mixed-up page is noticed.
            const std::vector<std::uint8_t> board = pattern(ems_page_bytes, 50 + unsigned(page));
            std::copy(board.begin(), board.end(), ems.pages[page].begin());
        }
    }
};

struct block_case {
    const char* name;
    std::uint32_t linear;
    std::uint32_t count;
};

constexpr std::uint32_t frame_page = ems_page_bytes;
// The ranges sit on the edges where a block must be split. The fifth, for example, has 5 bytes in
// mapped page 0 and 5 in unmapped page 1, and the wrap case has 16 bytes below 1 MB and 16 from
// address 0.
const block_case block_cases[] = {
    {"nothing", ems_frame_linear - 1, 0},
    {"conventional memory", 0x30000, 5000},
    {"video memory", colour_video_linear, 4000},
    {"into the frame from below", ems_frame_linear - 10, 30},
    {"from a mapped page into an unmapped one", ems_frame_linear + frame_page - 5, 10},
    {"from an unmapped page into a mapped one", ems_frame_linear + 2 * frame_page - 3, 6},
    {"the whole frame and beyond", ems_frame_linear - 1, 4 * frame_page + 2},
    {"from the frame into the memory above", ems_frame_linear + 4 * frame_page - 4, 8},
    {"the wrap at 1 MB", memory_size_bytes - 16, 32},
    {"above 1 MB", memory_size_bytes + 0x40, 16},
};

TEST_F(BlockMoves, ReadsGiveWhatSingleReadsGive) {
    for (const block_case& c : block_cases) {
        SCOPED_TRACE(c.name);
        // The spare last byte starts as EEh in both vectors, which exposes a read that runs too
        // far and leaves the empty case something to compare.
        std::vector<std::uint8_t> single(c.count + 1, 0xEE);
        for (std::uint32_t i = 0; i < c.count; ++i) single[i] = mem_get(c.linear + i);
        std::vector<std::uint8_t> block(c.count + 1, 0xEE);
        mem_read(c.linear, block.data(), c.count);
        EXPECT_EQ(block, single) << "the byte after the block untouched";
    }
}

TEST_F(BlockMoves, WritesChangeWhatSingleWritesChange) {
    const memory_image before = image();
    for (const block_case& c : block_cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> source = pattern(c.count, 99);
        // Both ways of writing must start from the same contents, otherwise the second would
        // inherit the first one's changes and the comparison would prove nothing.
        restore(before);
        for (std::uint32_t i = 0; i < c.count; ++i) mem_put(c.linear + i, source[i]);
        const memory_image single = image();
        restore(before);
        mem_write(c.linear, source.data(), c.count);
        EXPECT_TRUE(image() == single);
    }
    // The unmapped page kept nothing; the bytes behind the frame are untouched.
    restore(before);
    const std::vector<std::uint8_t> zeros(4 * frame_page, 0);
    mem_write(ems_frame_linear, zeros.data(), 4 * frame_page);
    EXPECT_EQ(mem_get(ems_frame_linear + frame_page + 7), 0xFF);
    EXPECT_EQ(mem_get(ems_frame_linear + 7), 0);
    // Page 0 is mapped, so the zeros went to the board's page while the conventional byte at the
    // same address keeps its pattern.
    EXPECT_EQ(memory.bytes[ems_frame_linear + 7], before.bytes[ems_frame_linear + 7]);
}

TEST_F(BlockMoves, FindStopsWhereSingleReadsStop) {
    for (const block_case& c : block_cases) {
        SCOPED_TRACE(c.name);
        // A value first met half way, the bus's FFh, and one that lies nowhere in the range.
        std::vector<std::uint8_t> values{0xFF};
        // An empty range has no middle byte to take. The value may also occur earlier in the
        // range, which is why the expected position is searched for below and not assumed.
        if (c.count != 0) values.push_back(mem_get(c.linear + c.count / 2));
        // Looks for the lowest value missing from the range. A long range such as the 5000
        // patterned bytes holds all 256 values, and then none is added.
        for (unsigned v = 0; v < 256; ++v) {
            bool present = false;
            for (std::uint32_t i = 0; i < c.count && !present; ++i)
                present = mem_get(c.linear + i) == v;
            if (!present) {
                values.push_back(static_cast<std::uint8_t>(v));
                break;
            }
        }
        for (std::uint8_t v : values) {
            std::uint32_t single = 0;
            while (single < c.count && mem_get(c.linear + single) != v) ++single;
            // When the value is missing, the single-byte scan stops at the count, so mem_find must
            // return the count as its "not found" answer; for an empty range that is 0.
            EXPECT_EQ(mem_find(c.linear, c.count, v), single) << int{v};
        }
    }
    // The patterned page 0 contains FFh itself, so it is cleared first. The search from byte 100
    // then meets its first FFh where unmapped page 1 begins, frame_page - 100 bytes on.
    const std::vector<std::uint8_t> zeros(frame_page, 0);
    mem_write(ems_frame_linear, zeros.data(), frame_page);
    EXPECT_EQ(mem_find(ems_frame_linear + 100, 2 * frame_page, 0xFF), frame_page - 100)
        << "an unmapped page reads FFh";
}

} // namespace
