// Catching a program's end inside a test: the installer ends through a hook that a test can
// point at a function throwing `program_ended`, so that the test sees the exit status and goes
// on instead of the whole test program exiting.
#pragma once

namespace qv::test {

struct program_ended {
    int exit_code = 0;
};

using program_end_hook_fn = void (*)(int exit_code);

// Points `hook` at a thrower of program_ended for the lifetime of the object, and clears it
// again at the end.
struct catch_program_end {
    explicit catch_program_end(program_end_hook_fn& hook);
    ~catch_program_end();
    catch_program_end(const catch_program_end&) = delete;
    catch_program_end& operator=(const catch_program_end&) = delete;

  private:
    program_end_hook_fn& hook_;
};

} // namespace qv::test
