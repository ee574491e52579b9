// IR-TO-QV: converts Instant Recall reports into one window-data file.
#include "converter/console.h"
#include "converter/converter_run.h"
#include "converter/host_drives.h"
#include "converter/signal_guard.h"
#include "hostdos/dos_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    std::string message;
    if (!qv::converter::start_drives(std::getenv("QV_DRIVES"), std::getenv("QV_CURRENT"),
                                     message)) {
        std::fprintf(stderr, "IR-TO-QV: %s\n", message.c_str());
        return 2;
    }
    qv::converter::console_reset();
    int status = qv::converter::run_converter();
    qv::converter::console_finish_input();
    qv::converter::signal_guard_reset();
    qv::hostdos::dos_files_reset();
    return status;
}
