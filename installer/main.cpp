// The installer: takes no arguments; the host settings (QV_*) build the virtual PC it runs on.
#include "platform/exit_status.h"
#include "platform/host_settings.h"
#include "platform/machine.h"
#include "startup/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    qv::platform::host_settings host;
    std::string bad_token;
    auto lookup = [](const char* name) -> const char* { return std::getenv(name); };
    if (!qv::platform::read_host_settings(host, bad_token, lookup)) {
        std::fprintf(stderr, "installer: %s\n",
                     qv::platform::describe_bad_setting(bad_token).c_str());
        return qv::platform::exit_bad_setting;
    }
    qv::platform::start_refusal refusal;
    if (!qv::platform::machine_start(host, refusal)) {
        std::fprintf(stderr, "installer: %s\n", refusal.message.c_str());
        return qv::platform::exit_bad_setting;
    }
    qv::installer::startup::installer_reset();
    qv::installer::startup::installer_main();
}
