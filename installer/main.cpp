// The installer: takes no arguments; the host settings (QV_*) build the virtual PC it runs on.
#include "platform/host_settings.h"
#include "platform/machine.h"
#include "startup/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    host_settings host;
    std::string bad_token;
    auto lookup = [](const char* name) -> const char* { return std::getenv(name); };
    if (!read_host_settings(host, bad_token, lookup)) {
        std::fprintf(stderr, "installer: bad host setting: %s\n", bad_token.c_str());
        return 2;
    }
    if (!machine_start(host, bad_token)) {
        std::fprintf(stderr, "installer: %s\n", bad_token.c_str());
        return 2;
    }
    installer_reset();
    installer_main();
}
