// Links the installer's and the converter's libraries into one program and calls into both,
// so that the linker must take the objects that define their like-named operations.
#include "converter/console.h"
#include "converter/converter_run.h"
#include "screen/console.h"
#include "startup/startup.h"

#include <cstdio>

int main() {
    qv::installer::startup::installer_reset();
    qv::converter::console_reset();
    qv::converter::converter_reset();
    // The same names in two namespaces: both resolve to their own definitions.
    void (*installer_write)(std::string_view) = qv::installer::screen::console_write;
    void (*converter_write)(std::string_view) = qv::converter::console_write;
    if (installer_write == converter_write) {
        std::fputs("console_write resolved to one definition\n", stderr);
        return 1;
    }
    return 0;
}
