// The block pipe between the converter's thread and a helper: blocks in order with their
// lengths, the last one ending the hand-off, a producer held at the bound until a slot is given
// back, and both ways to end the helper (finish, stop) ending it wherever it waits.
#include "converter/block_pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

using qv::converter::block_pipe;

block_pipe pipe{3};
std::atomic<int> handed_by_helper{0};

// Hands over blocks 0, 1, 2, ... of length 10 * number + 1; the 20th is the last.
void produce_twenty() {
    for (int i = 0; i < 20; ++i) {
        std::uint64_t number = 0;
        if (!pipe.wait_for_room(number)) return;
        pipe.hand_over(static_cast<std::size_t>(10 * number + 1), i == 19);
        handed_by_helper.store(i + 1);
    }
}

// Hands over blocks until told to stop.
void produce_until_stopped() {
    for (;;) {
        std::uint64_t number = 0;
        if (!pipe.wait_for_room(number)) return;
        pipe.hand_over(1);
        handed_by_helper.store(static_cast<int>(number) + 1);
    }
}

TEST(BlockPipe, BlocksComeInOrderUntilTheLast) {
    pipe.reset();
    pipe.start(produce_twenty);
    std::vector<std::uint64_t> numbers;
    std::uint64_t number = 0;
    std::size_t length = 0;
    while (pipe.take(number, length)) {
        // The helper is never more than the three slots ahead of what was given back.
        EXPECT_LE(handed_by_helper.load(), static_cast<int>(numbers.size()) + 3);
        EXPECT_EQ(length, 10 * number + 1);
        numbers.push_back(number);
        pipe.give_back();
    }
    pipe.finish();
    ASSERT_EQ(numbers.size(), 20u);
    for (std::uint64_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i);
    EXPECT_FALSE(pipe.failed());
}

TEST(BlockPipe, StopEndsAHelperWaitingForRoom) {
    pipe.reset();
    handed_by_helper.store(0);
    pipe.start(produce_until_stopped);
    std::uint64_t number = 0;
    std::size_t length = 0;
    ASSERT_TRUE(pipe.take(number, length));
    EXPECT_EQ(number, 0u);
    // Nothing given back: the helper fills the three slots and waits for room, until stopped.
    pipe.fail();
    pipe.stop();
    EXPECT_FALSE(pipe.running());
    EXPECT_LE(handed_by_helper.load(), 3);
    EXPECT_FALSE(pipe.failed()) << "stop forgets the failure with the blocks";
}

std::vector<std::uint64_t> counts_taken;

void take_counts() {
    std::uint64_t count = 0;
    while (pipe.take_up_to(count)) counts_taken.push_back(count);
}

TEST(BlockPipe, CountsGoOverUntilFinished) {
    pipe.reset();
    counts_taken.clear();
    pipe.start(take_counts);
    pipe.hand_over_up_to(4096);
    pipe.hand_over_up_to(8192);
    pipe.hand_over_up_to(9000);
    pipe.finish();
    ASSERT_FALSE(counts_taken.empty());
    EXPECT_EQ(counts_taken.back(), 9000u);
    for (std::size_t i = 1; i < counts_taken.size(); ++i)
        EXPECT_GT(counts_taken[i], counts_taken[i - 1]);
}

} // namespace
