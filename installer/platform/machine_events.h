// What the devices of the machine tell the front end: the one way they reach it. The front end
// installs its handlers when it is set up; with none installed, events go nowhere.
#pragma once

#include <cstdint>

namespace qv::platform {

struct machine_events {
    void (*key_look)(bool waiting) = nullptr; // the program looks for a key; waiting: it blocks
    void (*clock_tick)() = nullptr;           // a clock read let a tick pass (virtual time)
    void (*tone)(std::uint16_t divisor, std::uint32_t ticks) = nullptr; // a tone ended
    void (*busy)() = nullptr; // file work: the program is not waiting for a key
    // The program ends; the status to end with (a failed final dump changes it).
    int (*program_end)(int exit_code) = nullptr;
};

extern machine_events events;

void events_reset(); // no handlers

inline void notify_key_look(bool waiting) {
    if (events.key_look != nullptr) events.key_look(waiting);
}
inline void notify_clock_tick() {
    if (events.clock_tick != nullptr) events.clock_tick();
}
inline void notify_tone(std::uint16_t divisor, std::uint32_t ticks) {
    if (events.tone != nullptr) events.tone(divisor, ticks);
}
inline void notify_busy() {
    if (events.busy != nullptr) events.busy();
}
inline int notify_program_end(int exit_code) {
    return events.program_end != nullptr ? events.program_end(exit_code) : exit_code;
}

} // namespace qv::platform
