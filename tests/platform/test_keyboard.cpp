/*
 * Exercises the keyboard queue in the BIOS data area, both through the push, peek and read calls
 * and by looking at the head and tail words in memory. Keys leave in the order they came, and a
 * refused push must not disturb those waiting. The last test reads an empty queue with no key
 * source, which ends the run instead of returning.
 */
#include "platform_fixture.h"

#include "platform/bios_data.h"
#include "platform/bios_keyboard.h"
#include "platform/memory.h"

using namespace qv::platform;
using namespace qv::test;

namespace {

using KeyQueue = Machine;

TEST_F(KeyQueue, RingLivesInTheBiosData) {
    EXPECT_EQ(mem_get_word(bda_keyboard_head), 0x1E);
    EXPECT_EQ(mem_get_word(bda_keyboard_tail), 0x1E);
    ASSERT_TRUE(keyboard_push(0x1E61));
    // Head and tail are offsets from linear 0x400, so 0x1E is the word at 0x41E, and one key moves
    // the tail by two.
    EXPECT_EQ(mem_get_word(0x41E), 0x1E61);
    EXPECT_EQ(mem_get_word(bda_keyboard_tail), 0x20);
}

TEST_F(KeyQueue, FullRingRefusesTheSixteenthKey) {
    // Equal head and tail mean an empty ring, so one of the sixteen slots stays free and fifteen
    // keys fill it.
    for (std::uint16_t i = 0; i < 15; ++i) ASSERT_TRUE(keyboard_push(0x1000 + i)) << i;
    EXPECT_FALSE(keyboard_push(0x2000));
    for (std::uint16_t i = 0; i < 15; ++i) EXPECT_EQ(bios_key_read(), 0x1000 + i);
    EXPECT_FALSE(keyboard_has_key());
}

TEST_F(KeyQueue, RingWrapsAroundItsEnd) {
    // Move head and tail near the end of the buffer first.
    for (std::uint16_t i = 0; i < 14; ++i) {
        ASSERT_TRUE(keyboard_push(i));
        bios_key_read();
    }
    // Fourteen keys of two bytes bring the head to 0x3A, two slots before the end, so the next
    // fifteen must wrap.
    EXPECT_EQ(mem_get_word(bda_keyboard_head), 0x1E + 28);
    for (std::uint16_t i = 0; i < 15; ++i) ASSERT_TRUE(keyboard_push(0x3000 + i)) << i;
    EXPECT_FALSE(keyboard_push(0x4000));
    EXPECT_LT(mem_get_word(bda_keyboard_tail), mem_get_word(bda_keyboard_head));
    for (std::uint16_t i = 0; i < 15; ++i) EXPECT_EQ(bios_key_read(), 0x3000 + i);
    EXPECT_EQ(mem_get_word(bda_keyboard_head), mem_get_word(bda_keyboard_tail));
}

TEST_F(KeyQueue, PeekLeavesTheKey) {
    std::uint16_t word = 0;
    EXPECT_FALSE(bios_key_peek(word));
    keyboard_push(0x011B);
    keyboard_push(0x1C0D);
    ASSERT_TRUE(bios_key_peek(word));
    EXPECT_EQ(word, 0x011B);
    ASSERT_TRUE(bios_key_peek(word));
    EXPECT_EQ(word, 0x011B);
    EXPECT_EQ(bios_key_read(), 0x011B);
    ASSERT_TRUE(bios_key_peek(word));
    EXPECT_EQ(word, 0x1C0D);
}

TEST_F(KeyQueue, BlockingReadWithNoKeySourceEndsTheRun) {
    catch_program_end catcher{program_end_hook};
    trace_capture trace;
    testing::internal::CaptureStderr();
    try {
        bios_key_read();
        ADD_FAILURE() << "the read returned without a key";
    } catch (const program_ended& end) {
        EXPECT_EQ(end.exit_code, 3);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"exit 3"}));
}

} // namespace
