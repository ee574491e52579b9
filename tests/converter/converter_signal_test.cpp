// IR-TO-QV on a pseudo-terminal killed by a signal while it reads keys raw: whatever the signal,
// the terminal's own settings are back before the program ends by it.
#include "converter_pty.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

enum class stage { pause, directory_line };

// Raw mode at "pause", or at the directory question after "pause" has taken its key.
bool reach(converter_pty& pty, stage at) {
    if (!pty.wait_for("Press any key to continue . . .") || !pty.wait_for_raw()) return false;
    if (at == stage::pause) return true;
    pty.type("x");
    return pty.wait_for("[c:\\ir]: ") && pty.wait_for_raw();
}

TEST(ConverterSignals, EverySignalThatEndsTheProgramGivesTheTerminalBack) {
    struct signal_case {
        int number;
        stage at;
    };
    const signal_case cases[] = {
        {SIGINT, stage::pause},           {SIGTERM, stage::pause},
        {SIGHUP, stage::pause},           {SIGQUIT, stage::pause},
        {SIGQUIT, stage::directory_line}, {SIGABRT, stage::pause},
        {SIGUSR1, stage::pause},          {SIGUSR1, stage::directory_line},
        {SIGUSR2, stage::pause},          {SIGALRM, stage::pause},
        {SIGALRM, stage::directory_line}, {SIGPIPE, stage::pause},
        {SIGVTALRM, stage::pause},        {SIGPROF, stage::pause},
        {SIGXCPU, stage::pause},          {SIGXFSZ, stage::pause},
        {SIGSEGV, stage::pause},          {SIGSEGV, stage::directory_line},
        {SIGBUS, stage::pause},           {SIGFPE, stage::pause},
        {SIGILL, stage::pause},           {SIGTRAP, stage::pause},
        {SIGSYS, stage::pause},
    };
    for (const signal_case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.number)) +
                     (c.at == stage::pause ? " at pause" : " at the directory question"));
        converter_pty pty;
        ASSERT_TRUE(pty.open());
        pty.start({{"TERM", "dumb"}});
        ASSERT_TRUE(reach(pty, c.at)) << pty.screen;
        kill(pty.child, c.number);
        int status = pty.wait_exit();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.number) << status;
        pty.expect_restored();
    }
}

} // namespace
