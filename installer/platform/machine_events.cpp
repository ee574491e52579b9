/*
 * Holds the one handler table and resets it to empty.
 */
#include "platform/machine_events.h"

namespace qv::platform {

machine_events events;

void events_reset() {
    events = machine_events{};
}

} // namespace qv::platform
