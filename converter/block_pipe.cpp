/*
 * Three running counts under one lock drive the hand-off: handed_ less given_back_ is what still
 * occupies slots, handed_ less taken_ is what waits for the consumer. Both sides sleep on one
 * condition variable. Finishing lets the consumer drain what was handed over, while stopping turns
 * both sides away and then clears the counts.
 */
#include "converter/block_pipe.h"

#include "exitguard/exit_guard.h"

namespace qv::converter {

void block_pipe::start(void (*body)()) {
    if (!thread_.joinable()) thread_ = exitguard::start_helper_thread(body);
}

void block_pipe::finish() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard held(lock_);
        finishing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    std::lock_guard held(lock_);
    // Cleared so that a helper started later does not end at its first empty wait. The counts
    // stay, so block numbers and slots carry on.
    finishing_ = false;
}

void block_pipe::stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard held(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    reset();
}

void block_pipe::reset() {
    std::lock_guard held(lock_);
    handed_ = 0;
    taken_ = 0;
    given_back_ = 0;
    last_ = false;
    finishing_ = false;
    stopping_ = false;
    failed_ = false;
    lengths_.fill(0);
}

bool block_pipe::wait_for_room(std::uint64_t& number) {
    std::unique_lock held(lock_);
    // With 3 slots, 5 blocks handed over and 2 given back, the producer sleeps; one more give_back
    // lets it fill block 5, in slot 2.
    changed_.wait(held, [this] { return stopping_ || handed_ - given_back_ < slots_; });
    number = handed_;
    return !stopping_;
}

void block_pipe::hand_over(std::size_t length, bool last) {
    {
        std::lock_guard held(lock_);
        if (slots_ > 0) lengths_[handed_ % slots_] = length;
        ++handed_;
        last_ = last_ || last;
    }
    changed_.notify_all();
}

void block_pipe::hand_over_up_to(std::uint64_t count) {
    {
        std::lock_guard held(lock_);
        handed_ = count;
    }
    changed_.notify_all();
}

bool block_pipe::take(std::uint64_t& number, std::size_t& length) {
    std::unique_lock held(lock_);
    changed_.wait(held, [this] { return stopping_ || taken_ < handed_ || last_ || finishing_; });
    // The last block and finishing only end the wait: blocks still untaken go out first. Stopping
    // leaves them behind.
    if (stopping_ || taken_ == handed_) return false;
    number = taken_++;
    length = slots_ > 0 ? lengths_[number % slots_] : 0;
    return true;
}

bool block_pipe::take_up_to(std::uint64_t& count) {
    std::unique_lock held(lock_);
    changed_.wait(held, [this] { return stopping_ || taken_ != handed_ || finishing_; });
    if (stopping_ || taken_ == handed_) return false;
    taken_ = handed_;
    count = handed_;
    return true;
}

void block_pipe::give_back() {
    {
        std::lock_guard held(lock_);
        // A call with nothing outstanding changes no count.
        if (given_back_ < taken_) ++given_back_;
    }
    changed_.notify_all();
}

void block_pipe::fail() {
    std::lock_guard held(lock_);
    failed_ = true;
}

bool block_pipe::failed() {
    std::lock_guard held(lock_);
    return failed_;
}

} // namespace qv::converter
