// IR-TO-QV: converts Instant Recall reports into one window-data file.
#include "console.h"
#include "converter_run.h"
#include "dos_files.h"
#include "host_drives.h"
#include "signal_guard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    std::string message;
    if (!start_drives(std::getenv("QV_DRIVES"), std::getenv("QV_CURRENT"), message)) {
        std::fprintf(stderr, "IR-TO-QV: %s\n", message.c_str());
        return 2;
    }
    console_reset();
    int status = run_converter();
    console_finish_input();
    signal_guard_reset();
    dos_files_reset();
    return status;
}
