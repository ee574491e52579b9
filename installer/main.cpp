// The installer: takes no arguments; the host settings (QV_*) build the virtual PC it runs on.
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
        std::fprintf(stderr, "installer: bad host setting: %s\n", bad_token.c_str());
        return 2;
    }
    if (!qv::platform::machine_start(host, bad_token)) {
        std::fprintf(stderr, "installer: %s\n", bad_token.c_str());
        return 2;
    }
    qv::installer::startup::installer_reset();
    qv::installer::startup::installer_main();
}
