/*
 * Resets the PC to its settings before each test, then closes trace and hook.
 */
#include "platform_fixture.h"

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/trace.h"

using namespace qv::platform;

void Machine::SetUp() {
    start();
}

void Machine::TearDown() {
    trace_close();
    program_end_hook = nullptr;
}

void Machine::start() {
    machine_reset(host);
}
