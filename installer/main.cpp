// The installer: a DOS program, so it ignores its command line except for the two questions
// every Linux program answers (--help, --version); the host settings (QV_*) build the virtual
// PC it runs on.
#include "hostdos/info_request.h"
#include "platform/exit_status.h"
#include "platform/host_settings.h"
#include "platform/machine.h"
#include "startup/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Neighbouring literals are joined into one string, so each printed line needs its own line feed
// at the end. The settings and exit statuses named here are promises to the user and have to
// change together with the code that reads or returns them.
constexpr const char* help_text =
    "Usage: installer [--help | --version]\n"
    "The Quorvel installation menu on a small virtual PC of its own: copies the distribution\n"
    "disk, stores the printer, modem and colour settings and converts older notes. Like the\n"
    "DOS program it is, it takes no arguments (others are ignored); the PC is set up from the\n"
    "environment:\n"
    "  QV_DRIVES         drive mounts, LETTER=host-directory joined by ';', each with ',ro'\n"
    "                    (write-protected) or ',free=K' if wanted (default C=.)\n"
    "  QV_CURRENT        current drive and directory at start, e.g. A:\\ (default the root of C:,\n"
    "                    else of the mounted drive of the lowest letter)\n"
    "  QV_KEYS           a key script: run headless instead of in the terminal\n"
    "  QV_SCREEN         headless: the file that receives the screen dumps\n"
    "  QV_TRACE          the file that receives one line per event of the virtual PC\n"
    "  QV_VIDEO_MODE, QV_MONO_GRAPHICS, QV_DOS_VERSION, QV_MEMORY_KB, QV_EMS_PAGES,\n"
    "  QV_MOUSE, QV_SOUND  the video mode, DOS version (below 2.0: Wrong DOS), memory,\n"
    "                    expanded memory, mouse and sound of the virtual PC\n"
    "A malformed setting (an empty QV_DRIVES or QV_CURRENT included) and a QV_SCREEN or\n"
    "QV_TRACE that cannot be opened for appending (a FIFO nothing reads) are refused.\n"
    "Exit status: 0 the menu was left, 1 a fatal stop, 2 a setting refused, 3 and 4 a headless\n"
    "key script used up or stalled, 5 a screen dump or trace that could not be written.\n"
    "Installed, it is started as 'quorvel-installer [DIR]', which mounts the distribution disk\n"
    "as A: and DIR as C:; see quorvel-installer(1).\n";

// QV_KIT_VERSION has to be a macro that gives a string literal, since it is joined to its
// neighbours at compile time.
constexpr const char* version_text = "installer (Quorvel installation kit) " QV_KIT_VERSION "\n";

} // namespace

int main(int argc, char** argv) {
    using qv::hostdos::info_request;
    // Answered before the environment is read, so that --help still works when a setting is
    // malformed.
    if (info_request request = qv::hostdos::find_info_request(argc, argv);
        request != info_request::none) {
        // none is ruled out by the condition above, so whatever is not help must be version.
        return qv::hostdos::answer_info_request(
            request == info_request::help ? help_text : version_text, "installer");
    }
    qv::platform::host_settings host;
    std::string bad_token;
    // getenv gives null for a variable that is not set and an empty string for one set to nothing,
    // so the two can be told apart; the help text counts an empty QV_DRIVES as malformed.
    auto lookup = [](const char* name) -> const char* { return std::getenv(name); };
    if (!qv::platform::read_host_settings(host, bad_token, lookup)) {
        // The string returned by describe_bad_setting is a temporary that lives until fprintf is
        // done, so its c_str can be passed on directly.
        std::fprintf(stderr, "installer: %s\n",
                     qv::platform::describe_bad_setting(bad_token).c_str());
        return qv::platform::exit_bad_setting;
    }
    qv::platform::start_refusal refusal;
    // Settings that read well can still be refused here, and the program then ends with the same
    // status as for a malformed one. The installer itself is not touched before this has
    // succeeded.
    if (!qv::platform::machine_start(host, refusal)) {
        std::fprintf(stderr, "installer: %s\n", refusal.message.c_str());
        return qv::platform::exit_bad_setting;
    }
    qv::installer::startup::installer_reset();
    // Should this call return, main ends without a return statement and the exit status is 0.
    qv::installer::startup::installer_main();
}
