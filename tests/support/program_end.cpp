/*
 * Makes the hook throw, so that control unwinds to the test and never returns to the ending code.
 */
#include "program_end.h"

namespace qv::test {

namespace {

void throw_program_ended(int exit_code) {
    throw program_ended{exit_code};
}

} // namespace

catch_program_end::catch_program_end(program_end_hook_fn& hook) : hook_(hook) {
    hook_ = throw_program_ended;
}

catch_program_end::~catch_program_end() {
    hook_ = nullptr;
}

} // namespace qv::test
