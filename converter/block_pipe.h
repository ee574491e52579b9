// A bounded hand-off between the program's thread and one helper thread: the block reader (the
// helper reads, the program takes), the block writer (the program fills, the helper writes) and
// the record counter (the program counts, the helper writes the lines). Blocks are numbered in
// the order they are handed over; block n lies in slot n % slots. A block is handed over, then
// taken, then given back, which frees its slot for the next block. Everything the two threads
// share lies here, under one lock; the helper thread never takes the ending signals.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace qv::converter {

class block_pipe {
  public:
    static constexpr std::size_t most_slots = 4;

    // At most `slots` blocks handed over and not yet given back; 0: no bound (counts only).
    explicit block_pipe(std::size_t slots) : slots_(slots) {}
    block_pipe(const block_pipe&) = delete;
    block_pipe& operator=(const block_pipe&) = delete;

    // Starts the helper thread running `body`, unless it runs already.
    void start(void (*body)());
    bool running() const { return thread_.joinable(); }
    // The helper ends once every block handed over is taken (`take` then answers false); waits
    // for it.
    void finish();
    // Both sides give up at once: the helper ends as soon as it asks for room or a block; waits
    // for it, then forgets every block and the failure.
    void stop();
    // Forgets every block and the failure (with no helper running).
    void reset();

    // The producer's side. Waits for a free slot; false when stopping. `number` receives the
    // number of the next block.
    bool wait_for_room(std::uint64_t& number);
    // Hands over the next block, `length` bytes of it; `last` ends what the producer gives.
    void hand_over(std::size_t length, bool last = false);
    // A count rather than blocks: everything up to `count` is handed over.
    void hand_over_up_to(std::uint64_t count);

    // The consumer's side. Waits for the next block; false when none will come (the last one
    // taken, finishing, stopping). Its number and length.
    bool take(std::uint64_t& number, std::size_t& length);
    // Everything handed over so far at once; false when nothing more will come.
    bool take_up_to(std::uint64_t& count);
    // The block taken first of those not yet given back is done with: its slot is free.
    void give_back();

    // A failure either side records (a block that could not be read or written), kept until
    // reset.
    void fail();
    bool failed();

  private:
    const std::size_t slots_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
    std::uint64_t handed_ = 0; // blocks (or the count) handed over
    std::uint64_t taken_ = 0;
    std::uint64_t given_back_ = 0;
    bool last_ = false;
    bool finishing_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    std::array<std::size_t, most_slots> lengths_{};
};

} // namespace qv::converter
