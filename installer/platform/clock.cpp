/*
 * Maintains one tick count, machine_clock.ticks, and copies it into the BIOS data area whenever it
 * is updated. In real time, each read recalculates the count from the host's steady clock and a
 * base taken at reset. In virtual time, the count moves when reads are made or clock_advance is
 * called. Both ways raise the midnight flag when the count wraps, and clock_reset must come first
 * because it picks the mode and sets the starting point.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

#include "platform/bios_data.h"
#include "platform/machine_events.h"
#include "platform/memory.h"

namespace qv::platform {

clock_state machine_clock;

namespace {

using steady = std::chrono::steady_clock;

// The instant from which real time is measured; it belongs with machine_clock.real_base_ticks, and
// clock_reset sets both together.
struct real_clock {
    steady::time_point start{};
};
real_clock real;

void store_ticks() {
    mem_put_word(bda_ticks, static_cast<std::uint16_t>(machine_clock.ticks & 0xFFFF));
    mem_put_word(bda_ticks + 2, static_cast<std::uint16_t>(machine_clock.ticks >> 16));
}

void move_ticks(std::uint32_t n) {
    machine_clock.ticks += n;
    // Keeps the count below ticks_per_day: from 1573039, one more tick gives 0 and sets the
    // midnight flag.
    if (machine_clock.ticks >= ticks_per_day) {
        machine_clock.ticks %= ticks_per_day;
        mem_put(bda_midnight, 1);
    }
    store_ticks();
}

std::uint32_t ticks_since_midnight_of_host() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::uint64_t seconds =
        static_cast<std::uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
    // The product needs 64 bits, since late in the day it exceeds 32. At noon, 43200 x 1573040 /
    // 86400 gives 786520, the same as ticks_at_noon.
    return static_cast<std::uint32_t>(seconds * ticks_per_day / 86400);
}

// Real time: 1193180 / 65536 ticks a second since the reset, from the host's steady clock.
void follow_real_time() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - real.start);
    // Multiplying before dividing keeps the fraction until the end: one second, 1000000
    // microseconds, gives 18 whole ticks.
    const std::uint64_t passed =
        static_cast<std::uint64_t>(elapsed.count()) * 1193180 / 65536 / 1000000;
    const std::uint32_t ticks =
        static_cast<std::uint32_t>((machine_clock.real_base_ticks + passed) % ticks_per_day);
    // The count was reduced modulo a day, so a value lower than the last one seen means midnight
    // has passed.
    if (ticks < machine_clock.ticks) mem_put(bda_midnight, 1);
    machine_clock.ticks = ticks;
    store_ticks();
}

void read_clock() {
    if (!machine_clock.virtual_time) {
        follow_real_time();
        return;
    }
    // The first read of a pair only flips the flag. The second stores the new tick before
    // notify_clock_tick runs, so whatever that call triggers finds the clock already moved.
    if (machine_clock.second_read) {
        move_ticks(1);
        notify_clock_tick();
    }
    machine_clock.second_read = !machine_clock.second_read;
}

} // namespace

void clock_reset(bool virtual_time) {
    machine_clock = clock_state{};
    machine_clock.virtual_time = virtual_time;
    if (!virtual_time) {
        real.start = steady::now();
        machine_clock.ticks = ticks_since_midnight_of_host();
        machine_clock.real_base_ticks = machine_clock.ticks;
    }
    mem_put(bda_midnight, 0);
    store_ticks();
}

std::uint16_t bios_ticks() {
    read_clock();
    return static_cast<std::uint16_t>(machine_clock.ticks & 0xFFFF);
}

time_of_day get_time_of_day() {
    time_of_day time;
    if (!machine_clock.virtual_time) {
        // The result comes from the host's calendar time, but the tick words and midnight flag are
        // still brought up to date. Hundredths stay 0 here.
        follow_real_time();
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        time.hours = static_cast<std::uint8_t>(local.tm_hour);
        time.minutes = static_cast<std::uint8_t>(local.tm_min);
        time.seconds = static_cast<std::uint8_t>(local.tm_sec);
        return time;
    }
    read_clock();
    // The day's 1573040 ticks spread over 86400 seconds, so noon's tick is exactly 12:00:00.
    const std::uint64_t hundredths =
        static_cast<std::uint64_t>(machine_clock.ticks) * 8640000 / ticks_per_day;
    // One tick after noon, 786521, gives 4320005 hundredths, which splits into 12:00:00.05.
    time.hours = static_cast<std::uint8_t>(hundredths / 360000);
    time.minutes = static_cast<std::uint8_t>(hundredths / 6000 % 60);
    time.seconds = static_cast<std::uint8_t>(hundredths / 100 % 60);
    time.hundredths = static_cast<std::uint8_t>(hundredths % 100);
    return time;
}

void clock_advance(std::uint32_t n) {
    if (machine_clock.virtual_time) {
        move_ticks(n);
        return;
    }
    // The base is moved, not the count, because follow_real_time works the count out afresh and
    // would discard a direct change.
    machine_clock.real_base_ticks = (machine_clock.real_base_ticks + n) % ticks_per_day;
    follow_real_time();
}

int clock_ms_to_next_tick() {
    if (machine_clock.virtual_time) return 0;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - real.start);
    const auto elapsed_us = static_cast<std::uint64_t>(elapsed.count());
    const std::uint64_t passed = elapsed_us * 1193180 / 65536 / 1000000;
    // The first microsecond at which `passed + 1` ticks have gone by.
    const std::uint64_t next_us = ((passed + 1) * 65536 * 1000000 + 1193180 - 1) / 1193180;
    const std::uint64_t left_us = next_us > elapsed_us ? next_us - elapsed_us : 0;
    return static_cast<int>((left_us + 999) / 1000);
}

void clock_restart_pairs() {
    machine_clock.second_read = false;
}

} // namespace qv::platform
